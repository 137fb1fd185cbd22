#include "pipeline/DisplayImages.h"

#include <cstring>
#include <new>

namespace pipeline {

DisplayImages::DisplayImages(int width, int height) : width(width), height(height)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    storage.reset(new (std::nothrow) std::uint8_t[3 * 4 * pixels]);
    if (!storage)
        return;
    bytes = 4 * pixels;
    const std::uint32_t black = 0xFF000000u;
    for (std::size_t i = 0; i < 3 * pixels; ++i)
        std::memcpy(storage.get() + 4 * i, &black, 4);
}

void DisplayImages::Publish()
{
    // Release: the picture's pixels are visible to the reader that takes it. Acquire: the
    // reader's reads of the image handed back here are done before the writer draws into it.
    const std::uint32_t previous = newest.exchange(static_cast<std::uint32_t>(drawing) | kFresh);
    published = drawing;
    drawing = static_cast<int>(previous & kIndexMask);
}

const std::uint8_t* DisplayImages::TakeNewest()
{
    if (!(newest.load() & kFresh))
        return nullptr;
    // Only the writer changes the word meanwhile, and it always leaves a fresh picture there.
    const std::uint32_t previous = newest.exchange(static_cast<std::uint32_t>(shown));
    shown = static_cast<int>(previous & kIndexMask);
    return Image(shown);
}

} // namespace pipeline
