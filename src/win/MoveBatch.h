#pragma once
// Repositions several child widgets as one step: the geometries are collected and applied
// together with the parent's painting held, so the window is redrawn once.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace win {

class MoveBatch {
public:
    explicit MoveBatch(QWidget* parent);
    ~MoveBatch(); // applies what is still pending
    MoveBatch(const MoveBatch&) = delete;
    MoveBatch& operator=(const MoveBatch&) = delete;

    // Queues a move; a null widget is skipped.
    void Move(QWidget* widget, const QRect& rect);
    int Count() const { return static_cast<int>(moves.size()); }
    void Apply();

private:
    struct PendingMove {
        QPointer<QWidget> widget;
        QRect rect;
    };
    QPointer<QWidget> parent;
    std::vector<PendingMove> moves;
};

} // namespace win
