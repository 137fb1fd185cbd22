#pragma once
// The image display. Call it on the GUI thread, except Display, which any thread may call.
#include "kx/KxBuffer.h"
#include "kx/KxWnd.h"

#include <QImage>
#include <QPoint>

#include <memory>

// Shows an image scaled into its rectangle. Tells about pointer movement over the image.
class KxDisplayWnd : public KxWnd {
public:
    KxDisplayWnd();
    ~KxDisplayWnd() override;
    void SetBackgroundColor(int red, int green, int blue);
    // Copies the buffer's RGB8 image and schedules a repaint. Thread-safe; never waits for the GUI
    // thread.
    KxResult Display(const KxBuffer& buffer, bool waitForVSync = false);
    // Shows `image` as it is, without copying its pixels, and schedules a repaint: the window
    // keeps this QImage (usually one over memory its caller owns) until the next ShowImage or
    // Display, and the caller leaves the pixels unchanged until then. Draws fastest as an opaque
    // 32-bit image (QImage::Format_RGB32). GUI thread.
    void ShowImage(const QImage& image);
    // A copy of the last image shown, in its own pixel size (for tests). GUI thread.
    QImage GetLastImage() const;
    // Maps a point of the window to image pixel coordinates; false when outside the image.
    bool MapToImage(const QPoint& windowPoint, QPoint& imagePoint) const;

    struct Impl;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    std::unique_ptr<Impl> impl;
};
