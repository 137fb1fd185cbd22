#pragma once
// The layer's windows: a base with the common operations, the image display, the device finder
// and the parameter browser. All of them are Qt widgets underneath; call them on the GUI thread,
// except KxDisplayWnd::Display, which any thread may call.
#include "kx/KxBuffer.h"
#include "kx/KxDeviceInfo.h"
#include "kx/KxGenParameterArray.h"

#include <QRect>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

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

// Lists the cameras found with their kind, address, vendor, model and manufacturer information.
// ShowModal returns OK with a selection, Cancelled when closed without one, and
// InvalidSelection (code 1) for a camera that cannot be used from this computer.
class KxDeviceFinderWnd : public KxWnd {
public:
    KxDeviceFinderWnd();
    ~KxDeviceFinderWnd() override;
    KxResult ShowModal(QWidget* owner = nullptr) override;
    // The chosen camera (owned by the finder), or nullptr.
    const KxDeviceInfo* GetSelected() const;
    // Replaces discovery (KxSystem::Find) with another source of cameras, e.g. a list the caller has.
    using Discovery = std::function<std::vector<std::unique_ptr<KxDeviceInfo>>()>;
    void SetDiscovery(Discovery discovery);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// A tree of a node map's categories with live values that the operator can edit.
class KxGenBrowserWnd : public KxWnd {
public:
    KxGenBrowserWnd();
    ~KxGenBrowserWnd() override;
    KxResult SetGenParameterArray(KxGenParameterArray* parameters);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
