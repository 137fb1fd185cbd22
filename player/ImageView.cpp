/*
 * Shows an image scaled to fit with its aspect kept, and turns mouse positions into frame pixels.
 * Markers and the rectangle are stored in frame pixels and mapped to the widget at each paint, so
 * resizing needs no update of them. ImageRect is the base of both directions: PixelAt goes from
 * widget to frame, WidgetRectOf back. SetArea emits nothing; only the mouse handlers emit
 * AreaChanged.
 */
#include "player/ImageView.h"

#include "pipeline/Measurement.h"

#include <QMouseEvent>
#include <QPainter>

namespace player {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the pointer readout
    // would stay still.
    setMouseTracking(true);
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageView::SetImage(const QImage& i)
{
    image = i;
    update();
}

void ImageView::SetMarkers(const std::vector<Marker>& m)
{
    markers = m;
    update();
}

void ImageView::SetArea(const QRect& a)
{
    // An inverted rectangle counts as empty to QRect, so callers must normalize one before passing
    // it here.
    area = a.isEmpty() ? QRect() : a.normalized();
    update();
}

QRect ImageView::ImageRect() const
{
    if (image.isNull())
        return {};
    // A 320×240 image in an 800×480 widget is shown at 640×480, 80 pixels in from the left.
    const QSize shown = image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

std::optional<QPoint> ImageView::PixelAt(const QPoint& p) const
{
    const QRect r = ImageRect();
    if (!r.contains(p))
        return std::nullopt;
    const pipeline::FramePixel f = pipeline::MapPointerToFrame(
        p.x() - r.left(), p.y() - r.top(), r.width(), r.height(), image.width(), image.height(), false);
    return QPoint(f.column, f.row);
}

QRect ImageView::WidgetRectOf(const QRect& pixels) const
{
    const QRect r = ImageRect();
    // Divides by the image's size, so the image must not be null; paintEvent returns before this
    // for a null one.
    const double sx = double(r.width()) / image.width(), sy = double(r.height()) / image.height();
    return QRectF(r.left() + pixels.left() * sx, r.top() + pixels.top() * sy, pixels.width() * sx, pixels.height() * sy)
        .toRect();
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (image.isNull())
        return;
    painter.drawImage(ImageRect(), image);
    if (!area.isEmpty()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(WidgetRectOf(area));
    }
    for (const Marker& m : markers) {
        const QPoint c = WidgetRectOf(QRect(m.pixel, QSize(1, 1))).center();
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(c - QPoint(7, 0), c + QPoint(7, 0));
        painter.drawLine(c - QPoint(0, 7), c + QPoint(0, 7));
        painter.setPen(QPen(m.colour, 1));
        painter.drawLine(c - QPoint(6, 0), c + QPoint(6, 0));
        painter.drawLine(c - QPoint(0, 6), c + QPoint(0, 6));
        const QRect text = painter.fontMetrics().boundingRect(m.text).adjusted(-2, -1, 2, 1);
        // The label sits up and right of the cross, and flips to the left or below where it would
        // leave the widget.
        QRect box = text.translated(c + QPoint(9, -9) - text.bottomLeft());
        if (box.right() > width())
            box.moveRight(c.x() - 9);
        if (box.top() < 0)
            box.moveTop(c.y() + 9);
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.drawText(box, Qt::AlignCenter, m.text);
    }
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    const auto pixel = PixelAt(event->position().toPoint());
    if (pixel)
        emit PointerMoved(*pixel);
    else
        emit PointerLeft();
    if (dragFrom && (event->buttons() & Qt::LeftButton)) {
        const QRect r = ImageRect();
        // PixelAt gives nothing outside the image, so the position is clamped to let a drag past
        // the edge run on to the border pixels.
        const QPoint clamped(std::clamp(event->position().toPoint().x(), r.left(), r.right()),
            std::clamp(event->position().toPoint().y(), r.top(), r.bottom()));
        if (const auto to = PixelAt(clamped)) {
            SetArea(QRect(*dragFrom, *to).normalized());
            emit AreaChanged(area);
        }
    }
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        SetArea({});
        emit AreaChanged(area);
        return;
    }
    if (event->button() == Qt::LeftButton)
        dragFrom = PixelAt(event->position().toPoint());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragFrom)
        return;
    // A release outside the image gives no pixel and leaves the rectangle as last dragged.
    const auto to = PixelAt(event->position().toPoint());
    if (to && *to == *dragFrom) { // a click: no rectangle
        SetArea({});
        emit AreaChanged(area);
    }
    dragFrom.reset();
}

void ImageView::leaveEvent(QEvent*)
{
    emit PointerLeft();
}

} // namespace player
