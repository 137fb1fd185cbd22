/*
 * Turns a frame's raw signals into a coloured image and draws the matching colour bar with its
 * labels and ticks. The display range is in raw signals; the value table serves only for text and
 * for placing ticks, and must be prepared for the frame's constants beforehand.
 * PictureWithColourBar joins the two: RenderFrame gives the image, PaintColourBar paints the bar,
 * which in turn asks ColourBarTicks for its marks.
 */
#include "player/Picture.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace player {
namespace {

QString WithUnit(double value, Unit unit)
{
    const QString suffix = UnitSuffix(unit);
    return suffix.isEmpty() ? FormatValue(value, unit) : FormatValue(value, unit) + QLatin1Char(' ') + suffix;
}

// 1, 2 or 5 times a power of ten, the smallest that gives at most `maxTicks` steps over `span`.
double NiceStep(double span, int maxTicks)
{
    // The span must be above zero for the logarithm. A span of 12 with 5 ticks gives 2.4, power 1,
    // and the first multiple not below it is 5.
    const double raw = span / std::max(1, maxTicks);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10.0 * power;
}

} // namespace

pipeline::DisplayRange AutoRange(const recording::RecordFrame& frame)
{
    pipeline::DisplayRange r =
        pipeline::ComputeDisplayRange(frame.pixels.data(), frame.pixels.size(), pipeline::RangeBounds{0, 65535});
    // PaintColourBar would take an inverted range for a downward one, so a frame without usable
    // values gets the full span.
    if (r.min > r.max) // nothing inside the bounds
        r = {0, 65535};
    return r;
}

QImage RenderFrame(const recording::RecordFrame& frame, pipeline::DisplayRange range, const pipeline::Palette& palette)
{
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    pipeline::PaletteMapper mapper;
    mapper.Prepare(range, palette);
    for (int y = 0; y < frame.height; ++y) {
        mapper.Map(frame.pixels.data() + std::size_t(y) * std::size_t(frame.width), std::size_t(frame.width),
            image.scanLine(y), std::size_t(frame.width) * 4, false, pipeline::PixelLayout::Xrgb32);
    }
    return image;
}

QString TopLabel(const ValueTable& table, pipeline::DisplayRange range)
{
    return WithUnit(table[range.max], table.GetUnit());
}

QString BottomLabel(const ValueTable& table, pipeline::DisplayRange range)
{
    return WithUnit(table[range.min], table.GetUnit());
}

std::vector<Tick> ColourBarTicks(const ValueTable& table, pipeline::DisplayRange range, int maxTicks)
{
    std::vector<Tick> ticks;
    const int lo = std::min(range.min, range.max), hi = std::max(range.min, range.max);
    const double vLo = table[std::uint16_t(lo)], vHi = table[std::uint16_t(hi)];
    // Without finite values rising from end to end there is no step to choose and no order to
    // search by, so the bar gets no ticks.
    if (hi == lo || !std::isfinite(vLo) || !std::isfinite(vHi) || !(vHi > vLo))
        return ticks;
    const double step = NiceStep(vHi - vLo, maxTicks);
    // From 18.3 to 41.9 with 5 ticks the step is 5 and the ticks run 20, 25, 30, 35, 40. The small
    // tolerance keeps a last tick that rounding pushed just past the end.
    for (double t = std::ceil(vLo / step) * step; t <= vHi + step * 1e-9; t += step) {
        // The first raw value whose value reaches t (values rise with the signal).
        int a = lo, b = hi;
        // Halves the stretch from a to b until they meet. NaN counts as below t, so signals
        // without a temperature at the low end are passed over.
        while (a < b) {
            const int m = (a + b) / 2;
            const double v = table[std::uint16_t(m)];
            if (std::isnan(v) || v < t)
                a = m + 1;
            else
                b = m;
        }
        const double position = double(a - lo) / double(hi - lo);
        // Adding steps across zero may leave a tiny negative remainder that would print as "-0".
        const double value = std::abs(t) < step * 1e-9 ? 0.0 : t;
        // A step of 0.5 needs 1 decimal, 0.05 needs 2, and 5 or more none.
        const int decimals = table.GetUnit() == Unit::Signal ? 0 : std::max(0, int(-std::floor(std::log10(step))));
        ticks.push_back({value, position, QString::number(value, 'f', decimals)});
    }
    return ticks;
}

void PaintColourBar(QPainter& painter, const QRect& area, const QRect& bar, const pipeline::Palette& palette,
    const ValueTable& table, pipeline::DisplayRange range)
{
    painter.save();
    const bool inverted = range.min > range.max; // a held range may run downward
    for (int y = 0; y < bar.height(); ++y) {
        int level = pipeline::kPaletteEntries - 1 - y * pipeline::kPaletteEntries / std::max(1, bar.height());
        level = std::clamp(level, 0, pipeline::kPaletteEntries - 1);
        if (inverted)
            level = pipeline::kPaletteEntries - 1 - level;
        const std::uint8_t* c = palette.data() + 3 * level;
        painter.setPen(QColor(c[0], c[1], c[2]));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar.adjusted(0, 0, -1, -1));

    const QFontMetrics fm(painter.font());
    const int textLeft = bar.right() + 8;
    const QRect text(textLeft, area.top(), std::max(0, area.right() - textLeft), area.height());
    painter.drawText(QRect(text.left(), bar.top() - fm.height(), text.width(), fm.height()),
        Qt::AlignLeft | Qt::AlignBottom, TopLabel(table, range));
    painter.drawText(QRect(text.left(), bar.bottom() + 1, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop,
        BottomLabel(table, range));
    // One tick for every two text lines: 160 pixels with a 16-pixel font give 5.
    const int maxTicks = std::clamp(bar.height() / (2 * fm.height()), 2, 10);
    for (const Tick& t : ColourBarTicks(table, range, maxTicks)) {
        // Tick positions count from the lower signal, which a downward range has at the top.
        const double p = inverted ? 1.0 - t.position : t.position;
        const int y = bar.bottom() - int(std::lround(p * (bar.height() - 1)));
        painter.drawLine(bar.right() + 1, y, bar.right() + 5, y);
        // Ticks close to an end label would overlap it.
        if (y - bar.top() < fm.height() / 2 + 2 || bar.bottom() - y < fm.height() / 2 + 2)
            continue;
        painter.drawText(QRect(text.left(), y - fm.height() / 2, text.width(), fm.height()),
            Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
    painter.restore();
}

QImage PictureWithColourBar(const recording::RecordFrame& frame, const ValueTable& table, pipeline::DisplayRange range,
    const pipeline::Palette& palette)
{
    const QImage image = RenderFrame(frame, range, palette);
    // Whole factors keep each frame pixel an even block: 60 rows are enlarged 4 times, more than
    // 120 stay as they are.
    const int scale = std::max(1, 240 / std::max(1, frame.height));
    const QSize shown(frame.width * scale, frame.height * scale);
    const int barWidth = 24, labels = 110, margin = 16;
    const int height = std::max(shown.height(), 160) + 2 * margin;
    QImage picture(shown.width() + barWidth + labels + 3 * margin, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(QRect(QPoint(margin, margin), shown), image);
    const QFontMetrics fm(painter.font());
    const QRect area(shown.width() + 2 * margin, margin, barWidth + labels + margin, height - 2 * margin);
    // A line of text is left free above and below the bar for the end labels, which PaintColourBar
    // draws outside it.
    const QRect bar(area.left(), area.top() + fm.height(), barWidth, area.height() - 2 * fm.height());
    PaintColourBar(painter, area, bar, palette, table, range);
    painter.end();
    return picture;
}

} // namespace player
