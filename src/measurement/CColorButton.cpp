#include "measurement/CColorButton.h"

#include <QFont>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The caption is read into a buffer of 512 characters, terminator included.
constexpr int kCaptionLength = 511;
// The focus rectangle lies this far inside the item.
constexpr int kFocusInset = 4;

// Lines include their start and exclude their end point, as the desktop's line drawing does.
void HorizontalLine(QPainter& painter, int x0, int x1, int y, const QColor& colour)
{
    if (x1 > x0) {
        painter.fillRect(QRect(x0, y, x1 - x0, 1), colour);
    }
}

void VerticalLine(QPainter& painter, int x, int y0, int y1, const QColor& colour)
{
    if (y1 > y0) {
        painter.fillRect(QRect(x, y0, 1, y1 - y0), colour);
    }
}

QColor Grey(int level)
{
    return QColor(level, level, level);
}

} // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
}

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
}

template<typename F> void CColorButton::OnWindowThread(F&& change)
{
    if (QThread::currentThread() == thread()) {
        change();
        update();
        return;
    }
    // Queued to the button: dropped if the button is destroyed before the window thread gets to it.
    QMetaObject::invokeMethod(
        this,
        [this, change = std::forward<F>(change)]() mutable {
            change();
            update();
        },
        Qt::QueuedConnection);
}

void CColorButton::SetTextColour(const QColor& colour)
{
    OnWindowThread([this, colour] { textColour = colour; });
}

void CColorButton::SetBackgroundColour(const QColor& colour)
{
    OnWindowThread([this, colour] { backgroundColour = colour; });
}

void CColorButton::SetDisabledTextColour(const QColor& colour)
{
    OnWindowThread([this, colour] { disabledTextColour = colour; });
}

void CColorButton::SetBevelWidth(int width)
{
    OnWindowThread([this, width] { bevelWidth = width; });
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ItemState state;
    state.focus = hasFocus();
    state.pressed = isDown();
    state.disabled = !isEnabled();
    DrawItem(painter, rect(), state);
}

void CColorButton::DrawItem(QPainter& painter, const QRect& item, const ItemState& state) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Whole-pixel glyphs: the disabled caption, drawn over the normal one, then covers it entirely
    // instead of leaving the dark caption showing through the edges of smoothed glyphs.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont captionFont = font();
    captionFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(captionFont);
    const QRect focusRect = item.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
    const QString caption = text().left(kCaptionLength);

    painter.fillRect(item, backgroundColour);
    DrawFrame(painter, item, bevelWidth);
    DrawCaption(painter, item, textColour, caption);

    if (state.focus) {
        DrawFocusRect(painter, focusRect);
        if (state.pressed) {
            painter.fillRect(item, backgroundColour);
            DrawFrame(painter, item, -1);
            DrawCaption(painter, item.translated(1, 1), textColour, caption);
            DrawFocusRect(painter, focusRect);
        }
    } else if (state.disabled) {
        DrawCaption(painter, item, disabledTextColour, caption);
    }
    painter.restore();
}

void CColorButton::DrawCaption(QPainter& painter, const QRect& rect, const QColor& colour, const QString& caption) const
{
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
}

void CColorButton::DrawFrame(QPainter& painter, const QRect& rect, int width)
{
    const long long layers = std::llabs(static_cast<long long>(width));
    // Beyond the larger side of the rectangle no layer draws anything any more.
    const long long drawn = std::min<long long>(layers, std::max(rect.width(), rect.height()));
    const bool raised = width > 0;
    // Exclusive right and bottom, as the item rectangle is given.
    int left = rect.left();
    int top = rect.top();
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    for (int k = 0; k < drawn; ++k) {
        const QColor light = layers == 1 ? QColor(255, 255, 255) : Grey(63 / (k + 1) + 192);
        const QColor dark = layers == 1 ? QColor(128, 128, 128) : Grey(255 / (k + 2));
        // Raised: light at the top and left, dark at the bottom and right; sunken the other way,
        // with the innermost bottom and right of a deep sunken frame nearly black.
        const QColor upper = raised ? light : dark;
        QColor lower = raised ? dark : light;
        if (!raised && layers > 1 && k == layers - 1) {
            lower = QColor(1, 1, 1);
        }
        HorizontalLine(painter, left, right, top, upper);
        VerticalLine(painter, left, top, bottom, upper);
        HorizontalLine(painter, left + 1, right, bottom - 1, lower);
        VerticalLine(painter, right - 1, top + 1, bottom, lower);
        ++left;
        ++top;
        --right;
        --bottom;
    }
}

void CColorButton::DrawFocusRect(QPainter& painter, const QRect& rect)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width();  // exclusive
    const int bottom = rect.top() + rect.height(); // exclusive
    if (right <= left || bottom <= top) {
        return;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference); // white inverts
    auto invert = [&](int x, int y) {
        if ((x + y) % 2 == 0) {
            painter.fillRect(QRect(x, y, 1, 1), Qt::white);
        }
    };
    for (int x = left; x < right; ++x) {
        invert(x, top);
        if (bottom - 1 != top) {
            invert(x, bottom - 1);
        }
    }
    for (int y = top + 1; y < bottom - 1; ++y) {
        invert(left, y);
        if (right - 1 != left) {
            invert(right - 1, y);
        }
    }
    painter.restore();
}
