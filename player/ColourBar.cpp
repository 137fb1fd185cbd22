/*
 * Keeps a copy of the palette and range but only a pointer to the value table, and paints from
 * them on each repaint after SetContent.
 */
#include "player/ColourBar.h"

#include "player/Picture.h"

#include <QPainter>

namespace player {

ColourBar::ColourBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMinimumHeight(120);
}

void ColourBar::SetContent(const pipeline::Palette& p, const ValueTable* t, pipeline::DisplayRange r)
{
    palette = p;
    table = t;
    range = r;
    update();
}

QString ColourBar::TopText() const
{
    return table ? TopLabel(*table, range) : QString();
}

QString ColourBar::BottomText() const
{
    return table ? BottomLabel(*table, range) : QString();
}

QSize ColourBar::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("-0000.0 °C")) + 40, 300};
}

void ColourBar::paintEvent(QPaintEvent*)
{
    if (!table)
        return;
    QPainter painter(this);
    const int h = fontMetrics().height();
    const QRect area = rect().adjusted(4, 0, -2, 0);
    // Leaves one text line free above and below for the end labels: a height of 120 with 16-pixel
    // text gives an 88-pixel bar. The lower limit of 1 keeps the bar from vanishing.
    const QRect bar(area.left(), area.top() + h, 20, std::max(1, area.height() - 2 * h));
    PaintColourBar(painter, area, bar, palette, *table, range);
}

} // namespace player
