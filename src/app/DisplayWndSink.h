#pragma once
// The main window's display window as the place the worker shows its pictures.
#include "pipeline/DisplaySink.h"

class KxDisplayWnd;

class DisplayWndSink : public DisplaySink {
public:
    explicit DisplayWndSink(KxDisplayWnd& window) : window(window) { }

    // Copies the picture into the window and schedules a repaint; never waits for the window
    // thread. A picture the window refuses leaves the last one shown.
    void ShowFrame(const KxBuffer& image) override;
    // The window's size; 0 × 0 while it does not exist. Window thread only.
    DisplaySize ClientSize() const override;

private:
    KxDisplayWnd& window;
};
