#pragma once
// Frame buffers and images. A KxBuffer either holds its own memory (the display image) or
// refers to a frame of a pipeline.
#include "kx/KxResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// GenICam pixel types used by the program.
enum KxPixelType : std::uint32_t {
    KxPixelMono8 = 0x01080001,
    KxPixelMono16 = 0x01100007,
    KxPixelMono14 = 0x01100025,
    KxPixelRGB8 = 0x02180014, // packed red, green, blue
};

class KxBuffer;

// The image view of a buffer: geometry and pixel type.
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
    explicit KxImage(KxBuffer* owner) : owner(owner) {}
    KxBuffer* owner;
    std::uint32_t width = 0, height = 0, pixelType = 0, padding = 0;
};

class KxBuffer {
public:
    // A buffer with its own memory, empty until its image is allocated.
    KxBuffer();
    virtual ~KxBuffer();
    KxBuffer(const KxBuffer&) = delete;
    KxBuffer& operator=(const KxBuffer&) = delete;

    std::uint8_t* GetDataPointer() { return data; }
    const std::uint8_t* GetDataPointer() const { return data; }
    // Capacity in bytes.
    std::uint32_t GetSize() const { return size; }
    // Bytes that the last frame filled (equals GetSize for an owned image).
    std::uint32_t GetAcquiredSize() const { return acquiredSize; }
    KxImage* GetImage() { return &image; }
    const KxImage* GetImage() const { return &image; }
    // Frame id and time stamp given by the camera, 0 for owned buffers.
    std::uint64_t GetBlockId() const { return blockId; }
    std::uint64_t GetTimestamp() const { return timestamp; }

protected:
    friend class KxImage;
    // For pipeline buffers: refer to memory owned elsewhere.
    void Attach(std::uint8_t* data, std::uint32_t size, std::uint32_t acquiredSize);
    void Resize(std::size_t bytes);
    // For pipeline buffers: the geometry of the frame received, without allocating.
    void SetImage(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType);

    std::vector<std::uint8_t> storage;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t acquiredSize = 0;
    std::uint64_t blockId = 0;
    std::uint64_t timestamp = 0;
    KxImage image{this};
};

// Stores images in files.
class KxBufferWriter {
public:
    // Writes an RGB8 (or Mono8) buffer as an uncompressed 24-bit bitmap (.bmp).
    KxResult Store(const KxBuffer& buffer, const KxString& path);
};
