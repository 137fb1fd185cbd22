#pragma once
// The main window's display window as the place the worker shows its pictures.
#include "pipeline/DisplaySink.h"

#include <QObject>

#include <memory>
#include <mutex>

class KxDisplayWnd;

class DisplayWndSink : public QObject, public DisplaySink {
    Q_OBJECT
public:
    // Made on the window thread.
    explicit DisplayWndSink(KxDisplayWnd& window) : window(window) { }

    // Leaves `images` for the window thread and queues the taking of their newest picture there,
    // which the window then shows without a copy (a QImage over the picture's memory that also
    // keeps `images` alive); never waits for the window thread.
    void ShowFrame(const std::shared_ptr<pipeline::DisplayImages>& images) override;
    // The window's size; 0 × 0 while it does not exist. Window thread only.
    DisplaySize ClientSize() const override;

private:
    // Queued by name, so the queued call carries no data of ours: the images wait in `pending`,
    // handed over under `pendingLock`.
    Q_INVOKABLE void TakeNewest();

    KxDisplayWnd& window;
    std::mutex pendingLock;
    std::shared_ptr<pipeline::DisplayImages> pending; // the last images shown to the sink
};
