#pragma once
// Cursors: the arrow, the crosshair over images, and the wait cursor while the window thread is
// busy (held for a scope).
class QWidget;

namespace win {

enum class CursorShape { Arrow, Crosshair, Wait };

// Sets the cursor shown over `widget`.
void SetCursor(QWidget* widget, CursorShape shape);

// Shows the wait cursor over the whole application from construction to destruction.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace win
