#pragma once
// What the player writes: a frame's values as CSV (one line per image row, C locale), its raw
// values as 16-bit grayscale TIFF, its picture with the colour bar as PNG (both through Qt's image
// writers), and a sequence's statistics as CSV, one line per frame. Each returns false with a
// message on failure and never leaves a partial file under the name asked for.
#include "player/FrameValues.h"
#include "player/RecordFile.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

namespace player {

bool WriteValuesCsv(const recording::RecordFrame& frame, const ValueTable& table, const QString& path, QString& error);

// The frame's raw values as one 16-bit grayscale image.
QImage RawImage(const recording::RecordFrame& frame);
bool WriteRawTiff(const recording::RecordFrame& frame, const QString& path, QString& error);

bool WritePng(const QImage& picture, const QString& path, QString& error);

// "frame,time,min,max,average" in the unit, then one line per record first..last (0-based,
// inclusive) with the record's number (1-based), its time stamp as stored (seconds.milliseconds)
// and the statistics of the frame or of `area` in it. `progress(done, total)` is called after each.
bool WriteSequenceStatistics(RecordFile& file, int first, int last, Unit unit, const Conversion& conversion, QRect area,
    const QString& path, QString& error, const std::function<void(int, int)>& progress = {});

// The record's time stamp as stored: seconds and milliseconds ("1706707503.420").
QString StampText(const recording::RecordFrame& record);

} // namespace player
