#pragma once
// Where the worker puts each picture it renders: the main window's display window, or whatever a
// test puts there. The worker calls ShowFrame on its own thread; the window thread asks for
// ClientSize when it maps a pointer position to a frame pixel.
class KxBuffer;

// Width and height, in pixels, of the area a display shows the picture in.
struct DisplaySize {
    int width = 0;
    int height = 0;
};

class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // The display buffer just rendered: RGB8, rows top to bottom, the area outline drawn. The sink
    // copies what it keeps before it returns (the worker renders the next frame into the same
    // buffer) and never waits for the window thread.
    virtual void ShowFrame(const KxBuffer& image) = 0;
    // The size of the area the picture is stretched over, in the coordinates that pointer
    // positions come in; 0 × 0 while there is none.
    virtual DisplaySize ClientSize() const = 0;
};
