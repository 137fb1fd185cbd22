#pragma once
// The player's exports on the command line, without a window:
//   quorvis-player --export csv|tiff|png|stats [--frames A-B] [--unit C|F|K|signal]
//                  [--palette grey|iron|rainbow] [--rect X,Y,W,H]
//                  [--emissivity E] [--reflected °C] [--distance m] [--atmosphere °C] [--humidity %]
//                  FILE -o OUT
// Frames count from 1. csv, tiff and png write one file per frame (the first frame when none is
// given; with several, OUT gets "_<frame>" before its extension); stats writes one line per frame
// (every frame when none is given). Any of the object parameters recomputes the temperatures with
// them (the others at 1, 20 °C, 0 m, 20 °C, 50 %). A long export prints a progress line; any
// failure gives a message and a non-zero exit status.
#include "player/FrameValues.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace player {

struct ExportRequest {
    enum class Kind { Csv, Tiff, Png, Stats };
    Kind kind = Kind::Csv;
    int first = 0, last = -1; // 1-based; last −1: as the kind's default
    bool framesGiven = false;
    Unit unit = Unit::Celsius;
    int palette = 1; // the viewer's palette index (iron)
    QRect area;      // empty: the whole frame
    Conversion conversion;
    QString input, output;
};

// Whether the arguments ask for an export rather than the window.
bool IsExportCommand(const QStringList& arguments);

// The request of an export command line (without the program name); nullopt with `error` set
// when it does not parse.
std::optional<ExportRequest> ParseExportArguments(const QStringList& arguments, QString& error);

// Runs an export; messages and progress go to `messages`. The exit status: 0 done, 1 failed.
int RunExport(const ExportRequest& request, std::FILE* messages);

// The exit status of an export command line: 2 when it does not parse (with usage), else RunExport's.
int ExportMain(const QStringList& arguments, std::FILE* messages);

QString Usage();

} // namespace player
