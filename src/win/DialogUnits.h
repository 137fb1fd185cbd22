#pragma once
// Dialog units: a horizontal unit is a quarter of the dialog font's average character width, a
// vertical unit an eighth of its height, as the desktop defines them.
#include <QFont>
#include <QRect>
#include <QSize>

namespace win {

struct BaseUnits {
    int x = 0; // average character width in pixels
    int y = 0; // character height in pixels
    bool operator==(const BaseUnits&) const = default;
};

// Average character width: the width of "A".."Z" and "a".."z" divided by 52, rounded;
// height: the font's height (ascent plus descent).
BaseUnits BaseUnitsOf(const QFont& font);
// The same from the measured width of the 52 letters and the height.
BaseUnits BaseUnitsFrom(int widthOf52Letters, int fontHeight);

// value × numerator / denominator, rounded half away from zero (the desktop's MulDiv).
int MulDiv(int value, int numerator, int denominator);

int DluToPixelsX(int dlu, const BaseUnits& units);
int DluToPixelsY(int dlu, const BaseUnits& units);
QRect DluToPixels(const QRect& dlu, const BaseUnits& units);
QSize DluToPixels(const QSize& dlu, const BaseUnits& units);

} // namespace win
