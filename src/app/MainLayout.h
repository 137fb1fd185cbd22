#pragma once
// The main window's layout on resizing: the controls under the display move down with the
// window's bottom edge, the display frame and the display grow with the window.
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <vector>

// The controls that keep their distance to the bottom edge.
extern const std::array<int, 30> kControlsMovedDown;

struct LayoutMove {
    int id;
    QRect rect;
    bool operator==(const LayoutMove&) const = default;
};

// The moves for a client area that changed from `oldSize` to `newSize`. `rectOf` gives a
// control's current rectangle, or a null rectangle for a control that does not exist (skipped).
// The controls of kControlsMovedDown move by the height change; the display frame and the
// placeholder grow by both changes with their top-left corners fixed.
std::vector<LayoutMove> PlanLayout(
    const QSize& oldSize, const QSize& newSize, const std::function<QRect(int id)>& rectOf);
