#pragma once
// The worker's rendered pictures in the form the screen draws them, handed to the display without
// a copy and without either side waiting for the other.
//
// Three images of width × height 32-bit pixels (PixelLayout::Xrgb32, rows top to bottom, no
// padding) rotate between one writer (the worker) and one reader (the display):
// - the writer renders into its own image (Drawing) and publishes it, which swaps it with the
//   "newest" slot and gives the writer the image that lay there;
// - the reader takes the newest picture, which swaps the image it held into that slot.
// Both swaps are one atomic exchange of a small word, so neither side ever blocks. An image is
// written only while the writer holds it and read by the display only while the reader holds it;
// the writer may also read the picture it published last (for a saved bitmap), which nobody
// writes until the writer gets it back after its next Publish.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pipeline {

class DisplayImages {
public:
    // All three images opaque black. When the memory cannot be had, Bytes is 0 and the images
    // are null.
    DisplayImages(int width, int height);
    DisplayImages(const DisplayImages&) = delete;
    DisplayImages& operator=(const DisplayImages&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    // Bytes of one image: width × height × 4.
    std::size_t Bytes() const { return bytes; }

    // ---- Writer (the worker) ----
    // The image to render the next picture into; nobody else reads it.
    std::uint8_t* Drawing() { return Image(drawing); }
    // Makes the Drawing image the newest picture; Drawing then gives another image, whose content
    // is an older picture.
    void Publish();
    // The picture published last (opaque black before the first Publish). The writer's view: it
    // stays unchanged until the writer's next Publish.
    const std::uint8_t* Published() const { return Image(published); }

    // ---- Reader (the display, on one thread) ----
    // The newest picture published since the reader's last take, or null when there is none (the
    // picture taken before stays the reader's). The picture returned stays unchanged until the
    // reader's next call that returns non-null.
    const std::uint8_t* TakeNewest();

private:
    std::uint8_t* Image(int index) const
    {
        return storage ? storage.get() + bytes * static_cast<std::size_t>(index) : nullptr;
    }

    static constexpr std::uint32_t kIndexMask = 3;
    static constexpr std::uint32_t kFresh = 4; // the newest slot holds a picture not taken yet

    const int width;
    const int height;
    std::size_t bytes = 0;
    std::unique_ptr<std::uint8_t[]> storage; // the three images, one after the other

    std::atomic<std::uint32_t> newest{1}; // index of the image in the newest slot, and kFresh
    int drawing = 0;                      // writer's
    int published = 1;                    // writer's: the image it published last
    int shown = 2;                        // reader's
};

} // namespace pipeline
