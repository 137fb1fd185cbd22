#include "win/MoveBatch.h"

namespace win {

MoveBatch::MoveBatch(QWidget* parent) : parent(parent)
{
}

MoveBatch::~MoveBatch()
{
    Apply();
}

void MoveBatch::Move(QWidget* widget, const QRect& rect)
{
    if (widget)
        moves.push_back({widget, rect});
}

void MoveBatch::Apply()
{
    if (moves.empty())
        return;
    const bool hold = parent && parent->updatesEnabled();
    if (hold)
        parent->setUpdatesEnabled(false);
    for (const PendingMove& move : moves) {
        if (move.widget)
            move.widget->setGeometry(move.rect);
    }
    moves.clear();
    if (hold) {
        parent->setUpdatesEnabled(true);
        parent->update();
    }
}

} // namespace win
