#pragma once
// The main window's display window as the place the worker shows its pictures.
#include "pipeline/DisplaySink.h"

#include <QObject>

class KxDisplayWnd;

class DisplayWndSink : public DisplaySink {
public:
    // Made on the window thread.
    explicit DisplayWndSink(KxDisplayWnd& window) : window(window) { }

    // Queues to the window thread the taking of the newest picture, which the window then shows
    // without a copy (a QImage over the picture's memory that also keeps `images` alive); never
    // waits for the window thread.
    void ShowFrame(const std::shared_ptr<pipeline::DisplayImages>& images) override;
    // The window's size; 0 × 0 while it does not exist. Window thread only.
    DisplaySize ClientSize() const override;

private:
    KxDisplayWnd& window;
    QObject receiver; // on the window thread: the queued takes run there, and end with the sink
};
