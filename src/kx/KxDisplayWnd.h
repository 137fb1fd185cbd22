#pragma once
// The image display. Call it on the GUI thread, except Display, which any thread may call.
#include "kx/KxBuffer.h"
#include "kx/KxWnd.h"

#include <QImage>
#include <QPoint>

#include <memory>

// Shows an RGB8 image scaled into its rectangle. Tells about pointer movement over the image.
class KxDisplayWnd : public KxWnd {
public:
    KxDisplayWnd();
    ~KxDisplayWnd() override;
    void SetBackgroundColor(int red, int green, int blue);
    // Copies the buffer's image and schedules a repaint. Thread-safe; never waits for the GUI thread.
    KxResult Display(const KxBuffer& buffer, bool waitForVSync = false);
    // The last image shown, in its own pixel size (for tests and snapshots).
    QImage GetLastImage() const;
    // Maps a point of the window to image pixel coordinates; false when outside the image.
    bool MapToImage(const QPoint& windowPoint, QPoint& imagePoint) const;

    struct Impl;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    std::unique_ptr<Impl> impl;
};
