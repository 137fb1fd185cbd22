#include "win/GroupFrame.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace win {

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
}

QRect GroupFrame::FrameRect() const
{
    // The etched edge is two lines wide: the dark one on this rectangle, the light one a pixel
    // to the right and below.
    const int top = QFontMetrics(font()).height() / 2;
    return QRect(0, top, std::max(width() - 1, 1), std::max(height() - top - 1, 1));
}

QRect GroupFrame::TitleRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics(font());
    // The title starts a little in from the frame's left edge, with a gap on either side of the text.
    const int gap = std::max(metrics.averageCharWidth() / 2, 2);
    const int left = metrics.averageCharWidth() + 2;
    const int textWidth = metrics.horizontalAdvance(title());
    const int right = std::min(left + textWidth + 2 * gap, width() - 2);
    return QRect(left, 0, std::max(right - left, 0), metrics.height());
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = FrameRect();
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(frame);

    const QRect titleBox = TitleRect();
    if (titleBox.isEmpty())
        return;
    painter.fillRect(titleBox, colours.color(QPalette::Window));
    painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine, title());
}

} // namespace win
