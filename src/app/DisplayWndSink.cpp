#include "app/DisplayWndSink.h"

#include "kx/KxDisplayWnd.h"
#include "pipeline/DisplayImages.h"

#include <QImage>

namespace {

using SharedImages = std::shared_ptr<pipeline::DisplayImages>;

// An opaque 32-bit QImage over a picture of `images`, holding a reference to them for as long as
// the QImage or a copy of it lives: the worker (their other owner) may end meanwhile.
QImage WrapPicture(const SharedImages& images, const std::uint8_t* picture)
{
    auto* owner = new SharedImages(images);
    return QImage(
        picture, images->Width(), images->Height(), images->Width() * 4, QImage::Format_RGB32,
        [](void* p) { delete static_cast<SharedImages*>(p); }, owner);
}

} // namespace

void DisplayWndSink::ShowFrame(const SharedImages& images)
{
    {
        std::lock_guard lock(pendingLock);
        if (pending != images)
            pending = images;
    }
    QMetaObject::invokeMethod(this, "TakeNewest", Qt::QueuedConnection);
}

void DisplayWndSink::TakeNewest()
{
    // The take runs on the window thread, the images' one reader. The picture the window showed
    // before returns to the worker with it; the window lets go of it in the same step.
    SharedImages images;
    {
        std::lock_guard lock(pendingLock);
        images = pending;
    }
    if (!images)
        return;
    if (const std::uint8_t* picture = images->TakeNewest())
        window.ShowImage(WrapPicture(images, picture));
}

DisplaySize DisplayWndSink::ClientSize() const
{
    const QRect r = window.GetPosition();
    return {r.width(), r.height()};
}
