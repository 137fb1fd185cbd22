#include "win/Cursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace win {

void SetCursor(QWidget* widget, CursorShape shape)
{
    if (!widget)
        return;
    switch (shape) {
    case CursorShape::Arrow: widget->setCursor(Qt::ArrowCursor); break;
    case CursorShape::Crosshair: widget->setCursor(Qt::CrossCursor); break;
    case CursorShape::Wait: widget->setCursor(Qt::WaitCursor); break;
    }
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace win
