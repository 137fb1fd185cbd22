#pragma once
// The image view of a buffer: geometry and pixel type.
#include "kx/KxResult.h"

#include <cstdint>

// GenICam pixel types used by the program.
enum KxPixelType : std::uint32_t {
    KxPixelMono8 = 0x01080001,
    KxPixelMono16 = 0x01100007,
    KxPixelMono14 = 0x01100025,
    KxPixelRGB8 = 0x02180014, // packed red, green, blue
};

class KxBuffer;

class KxImage {
public:
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    std::uint32_t GetPixelType() const { return pixelType; }
    // Bytes per row, padding included.
    std::uint32_t GetStride() const;
    // Gives the owning buffer width × height pixels of this type plus `padding` bytes per row.
    KxResult Alloc(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType, std::uint32_t padding = 0);

private:
    friend class KxBuffer;
    explicit KxImage(KxBuffer* owner) : owner(owner) { }
    KxBuffer* owner;
    std::uint32_t width = 0, height = 0, pixelType = 0, padding = 0;
};
