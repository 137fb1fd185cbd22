#pragma once
// The player's image: the rendered frame scaled to fit with its aspect kept, the hot and cold
// spot markers with their values, and the rectangle the operator draws with the left mouse button
// (a click without dragging, or the right button, removes it). Pointer positions are reported as
// frame pixels.
#include <QImage>
#include <QWidget>

#include <optional>

namespace player {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    void SetImage(const QImage& image); // one pixel per frame pixel
    struct Marker {
        QPoint pixel;
        QString text;
        QColor colour;
    };
    void SetMarkers(const std::vector<Marker>& markers);
    // The rectangle in frame pixels; an empty one removes it.
    void SetArea(const QRect& area);
    QRect Area() const { return area; }

    // Where the image lies in the widget, and the frame pixel under a widget position.
    QRect ImageRect() const;
    std::optional<QPoint> PixelAt(const QPoint& position) const;

    QSize sizeHint() const override { return {640, 480}; }

signals:
    void PointerMoved(QPoint pixel);
    void PointerLeft();
    void AreaChanged(QRect area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect WidgetRectOf(const QRect& pixels) const;

    QImage image;
    std::vector<Marker> markers;
    QRect area;
    std::optional<QPoint> dragFrom; // frame pixel where a drag started
};

} // namespace player
