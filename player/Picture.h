#pragma once
// The picture of a frame as the viewer shows it (its palettes and display range through its
// palette mapper) and the colour bar beside it: the palette from the coldest shown value at the
// bottom to the hottest at the top, with readable ticks in the chosen unit.
#include "pipeline/FrameRenderer.h"
#include "pipeline/Palette.h"
#include "player/FrameValues.h"

#include <QImage>
#include <QString>

#include <vector>

class QPainter;

namespace player {

// The automatic range of a frame: its lowest and highest values, leaving out 0 and 65535 (no
// reading and saturation) as the viewer's automatic range leaves out values at its bounds.
pipeline::DisplayRange AutoRange(const recording::RecordFrame& frame);

// The frame through `palette` for `range`, one image pixel per frame pixel (RGB32).
QImage RenderFrame(const recording::RecordFrame& frame, pipeline::DisplayRange range, const pipeline::Palette& palette);

struct Tick {
    double value = 0.0;    // in the table's unit
    double position = 0.0; // 0 at the bottom (range.min), 1 at the top (range.max)
    QString text;
};

// Labels of the bar's ends: the values of range.max (top) and range.min (bottom), with the unit.
QString TopLabel(const ValueTable& table, pipeline::DisplayRange range);
QString BottomLabel(const ValueTable& table, pipeline::DisplayRange range);
// Round values (steps of 1, 2 or 5 times a power of ten) inside the range, at most `maxTicks`,
// each at the place of the first raw value that reaches it.
std::vector<Tick> ColourBarTicks(const ValueTable& table, pipeline::DisplayRange range, int maxTicks);

// Paints the bar into `bar` (the gradient) with its end labels and ticks to its right, within
// `area` (which holds `bar`).
void PaintColourBar(QPainter& painter, const QRect& area, const QRect& bar, const pipeline::Palette& palette,
    const ValueTable& table, pipeline::DisplayRange range);

// The picture for export: the frame (scaled up by a whole factor when small) with the colour bar
// to its right on a white ground.
QImage PictureWithColourBar(const recording::RecordFrame& frame, const ValueTable& table, pipeline::DisplayRange range,
    const pipeline::Palette& palette);

} // namespace player
