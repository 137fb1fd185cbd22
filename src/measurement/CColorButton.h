#pragma once
// A push button that paints itself: a caption on a coloured background inside a 3-D bevel.
// The owners set the colours and the caption; the button repaints itself when a colour changes.
// The setters may be called from any thread: off the window thread the change is posted to it
// (never waited for), so a worker can recolour the button without touching the widget.
#include <QColor>
#include <QPushButton>
#include <QRect>
#include <QString>

class QPainter;

class CColorButton : public QPushButton {
    Q_OBJECT

public:
    // What the painting depends on besides the colours: the item's state.
    struct ItemState {
        bool focus = false;
        bool pressed = false;
        bool disabled = false;
    };

    explicit CColorButton(QWidget* parent = nullptr);
    explicit CColorButton(const QString& text, QWidget* parent = nullptr);

    // Readers: window thread.
    QColor TextColour() const { return textColour; }
    QColor BackgroundColour() const { return backgroundColour; }
    QColor DisabledTextColour() const { return disabledTextColour; }
    int BevelWidth() const { return bevelWidth; }
    void SetTextColour(const QColor& colour);
    void SetBackgroundColour(const QColor& colour);
    void SetDisabledTextColour(const QColor& colour);
    void SetBevelWidth(int width);

    // Paints the button into `item` for the given state, with the widget's caption and font.
    void DrawItem(QPainter& painter, const QRect& item, const ItemState& state) const;

    // The 3-D frame of `width` layers on `rect`: positive raised, negative sunken.
    static void DrawFrame(QPainter& painter, const QRect& rect, int width);

    // The dotted focus rectangle, drawn by inverting every other pixel of its outline; drawing it
    // twice restores what was there.
    static void DrawFocusRect(QPainter& painter, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template<typename F> void OnWindowThread(F&& change);
    void DrawCaption(QPainter& painter, const QRect& rect, const QColor& colour, const QString& caption) const;

    QColor textColour{1, 1, 1};
    QColor backgroundColour{192, 192, 192};
    QColor disabledTextColour{128, 128, 128};
    int bevelWidth = 2;
};
