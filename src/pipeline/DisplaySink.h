#pragma once
// Where the worker puts each picture it renders: the main window's display window, or whatever a
// test puts there. The worker calls ShowFrame on its own thread; the window thread asks for
// ClientSize when it maps a pointer position to a frame pixel.
#include <memory>

namespace pipeline {
class DisplayImages;
}

// Width and height, in pixels, of the area a display shows the picture in.
struct DisplaySize {
    int width = 0;
    int height = 0;
};

class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // The worker has published a new picture in `images` (32-bit pixels, rows top to bottom, the
    // area outline drawn). The sink is the images' one reader: it takes the picture with
    // TakeNewest on the thread it draws on, and keeps `images` alive as long as it shows a picture
    // of them. It never waits for the window thread.
    virtual void ShowFrame(const std::shared_ptr<pipeline::DisplayImages>& images) = 0;
    // The size of the area the picture is stretched over, in the coordinates that pointer
    // positions come in; 0 × 0 while there is none.
    virtual DisplaySize ClientSize() const = 0;
};
