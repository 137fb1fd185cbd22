#include "win/DialogUnits.h"

#include <QFontMetrics>

#include <cstdint>
#include <cstdlib>

namespace win {

BaseUnits BaseUnitsFrom(int widthOf52Letters, int fontHeight)
{
    // (w / 26 + 1) / 2 in integer arithmetic: w / 52 rounded half up.
    return {(widthOf52Letters / 26 + 1) / 2, fontHeight};
}

BaseUnits BaseUnitsOf(const QFont& font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    return BaseUnitsFrom(metrics.horizontalAdvance(letters), metrics.height());
}

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int DluToPixelsX(int dlu, const BaseUnits& units)
{
    return MulDiv(dlu, units.x, 4);
}
int DluToPixelsY(int dlu, const BaseUnits& units)
{
    return MulDiv(dlu, units.y, 8);
}

QRect DluToPixels(const QRect& dlu, const BaseUnits& units)
{
    // Convert the edges, not the size, so that adjacent rectangles stay adjacent.
    const int left = DluToPixelsX(dlu.x(), units);
    const int top = DluToPixelsY(dlu.y(), units);
    const int right = DluToPixelsX(dlu.x() + dlu.width(), units);
    const int bottom = DluToPixelsY(dlu.y() + dlu.height(), units);
    return QRect(left, top, right - left, bottom - top);
}

QSize DluToPixels(const QSize& dlu, const BaseUnits& units)
{
    return QSize(DluToPixelsX(dlu.width(), units), DluToPixelsY(dlu.height(), units));
}

} // namespace win
