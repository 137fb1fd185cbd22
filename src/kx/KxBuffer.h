#pragma once
// A frame buffer. It either holds its own memory (the display image) or refers to a frame of a
// pipeline.
#include "kx/KxImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
