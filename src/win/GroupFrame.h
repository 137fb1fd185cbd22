#pragma once
// A group box drawn the way dialog templates lay it out: the frame's top line runs through the
// middle of the title, which interrupts the line near its left end, and the rectangle of the
// template is the frame's outer edge. Controls placed inside the rectangle below the title's
// line are inside the frame.
#include <QGroupBox>
#include <QRect>

namespace win {

class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);

    // The rectangle whose outline is the frame (the dark line of its etched edge), in the
    // widget's coordinates.
    QRect FrameRect() const;
    // The box the title is drawn in (its background interrupts the top line); empty without a title.
    QRect TitleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace win
