#include "kx/KxBuffer.h"

KxBuffer::KxBuffer() = default;
KxBuffer::~KxBuffer() = default;

void KxBuffer::Attach(std::uint8_t* newData, std::uint32_t newSize, std::uint32_t newAcquiredSize)
{
    storage.clear();
    storage.shrink_to_fit();
    data = newData;
    size = newSize;
    acquiredSize = newAcquiredSize;
}

void KxBuffer::SetImage(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType)
{
    image.width = width;
    image.height = height;
    image.pixelType = pixelType;
    image.padding = 0;
}

void KxBuffer::Resize(std::size_t bytes)
{
    storage.assign(bytes, 0);
    data = storage.empty() ? nullptr : storage.data();
    size = static_cast<std::uint32_t>(bytes);
    acquiredSize = size;
}
