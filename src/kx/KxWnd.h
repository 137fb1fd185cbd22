#pragma once
// The base of the layer's windows: the operations they share. All of them are Qt widgets
// underneath; call them on the GUI thread unless a window says otherwise.
#include "kx/KxResult.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class KxWnd {
public:
    virtual ~KxWnd();
    void SetTitle(const KxString& title);
    // Creates the window as a child of `parent` with the given control id (for embedded windows).
    virtual KxResult Create(QWidget* parent, int controlId);
    // Position in the parent's client coordinates (child) or on the screen (top-level).
    void SetPosition(const QRect& rect);
    QRect GetPosition() const;
    // The window, or nullptr when it does not exist (never created, or closed by the operator).
    QWidget* GetHandle() const;
    void Close();
    // Shows the window as a modal dialog; returns when it closes.
    virtual KxResult ShowModal(QWidget* owner = nullptr);
    // Shows the window on its own, owned by `owner`, and returns at once.
    virtual KxResult ShowModeless(QWidget* owner = nullptr);

protected:
    KxWnd() = default;
    // Builds the window's widget; called on first need.
    virtual QWidget* CreateWidget(QWidget* parent) = 0;
    // The window's widget, built on first need; nullptr when it cannot be built.
    QWidget* EnsureWidget(QWidget* owner);
    QPointer<QWidget> widget;
    KxString title;
};
