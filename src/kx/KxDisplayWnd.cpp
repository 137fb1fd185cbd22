#include "kx/KxDisplayWnd.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <cstring>
#include <mutex>

namespace {
class DisplayView;
}

struct KxDisplayWnd::Impl {
    // Guards `image`, `background` and `view`: Display runs on any thread, painting on the GUI thread.
    mutable std::mutex mutex;
    // May refer to memory the window does not own (ShowImage): it is replaced, and read, on the
    // GUI thread only, except for the copies Display makes itself.
    QImage image;
    QColor background{0, 0, 0};
    DisplayView* view = nullptr; // cleared by the view's destructor
};

namespace {

class DisplayView : public QWidget {
public:
    DisplayView(KxDisplayWnd::Impl* impl, QWidget* parent) : QWidget(parent), impl(impl)
    {
        std::lock_guard lock(impl->mutex);
        impl->view = this;
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~DisplayView() override
    {
        std::lock_guard lock(impl->mutex);
        impl->view = nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image;
        QColor background;
        {
            std::lock_guard lock(impl->mutex);
            image = impl->image; // shared copy, cheap
            background = impl->background;
        }
        QPainter painter(this);
        if (image.isNull()) {
            painter.fillRect(rect(), background);
            return;
        }
        // The image fills the whole window, scaled in each direction (without smoothing, which
        // keeps an opaque 32-bit image on the painter's fast path: no conversion, no filtering).
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect(), image);
    }

private:
    KxDisplayWnd::Impl* impl;
};

} // namespace

KxDisplayWnd::KxDisplayWnd() : impl(std::make_unique<Impl>())
{
}

KxDisplayWnd::~KxDisplayWnd()
{
    // The view refers to impl: remove it first.
    delete widget.data();
}

QWidget* KxDisplayWnd::CreateWidget(QWidget* parent)
{
    return new DisplayView(impl.get(), parent);
}

void KxDisplayWnd::SetBackgroundColor(int red, int green, int blue)
{
    std::lock_guard lock(impl->mutex);
    impl->background = QColor(red, green, blue);
    if (impl->view)
        QMetaObject::invokeMethod(impl->view, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

KxResult KxDisplayWnd::Display(const KxBuffer& buffer, bool /*waitForVSync*/)
{
    const KxImage* image = buffer.GetImage();
    const std::uint32_t width = image->GetWidth();
    const std::uint32_t height = image->GetHeight();
    if (image->GetPixelType() != KxPixelRGB8)
        return {KxResult::WrongType, "The display shows RGB8 images"};
    if (width == 0 || height == 0 || !buffer.GetDataPointer())
        return {KxResult::Failed, "Empty image"};
    const std::uint32_t stride = image->GetStride();
    if (std::uint64_t(stride) * height > buffer.GetSize())
        return {KxResult::Failed, "Image larger than its buffer"};

    // Copy outside the lock into a fresh image, then swap it in.
    QImage copy(int(width), int(height), QImage::Format_RGB888);
    if (copy.isNull())
        return {KxResult::Failed, "Out of memory"};
    const std::uint8_t* src = buffer.GetDataPointer();
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(int(y)), src + std::size_t(y) * stride, std::size_t(width) * 3);

    std::lock_guard lock(impl->mutex);
    impl->image.swap(copy);
    if (impl->view)
        QMetaObject::invokeMethod(impl->view, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    return KxResult::OK();
}

void KxDisplayWnd::ShowImage(const QImage& image)
{
    QImage previous; // released after the lock: releasing it may free its owner's memory
    std::lock_guard lock(impl->mutex);
    previous.swap(impl->image);
    impl->image = image;
    if (impl->view)
        impl->view->update();
}

QImage KxDisplayWnd::GetLastImage() const
{
    std::lock_guard lock(impl->mutex);
    return impl->image.copy();
}

bool KxDisplayWnd::MapToImage(const QPoint& windowPoint, QPoint& imagePoint) const
{
    QSize imageSize;
    {
        std::lock_guard lock(impl->mutex);
        imageSize = impl->image.size();
    }
    if (!widget || imageSize.isEmpty())
        return false;
    const QSize windowSize = widget->size();
    if (windowSize.isEmpty() || !QRect(QPoint(0, 0), windowSize).contains(windowPoint))
        return false;
    imagePoint = QPoint(int(std::int64_t(windowPoint.x()) * imageSize.width() / windowSize.width()),
        int(std::int64_t(windowPoint.y()) * imageSize.height() / windowSize.height()));
    return true;
}
