#include "kx/KxImage.h"

#include "kx/KxBuffer.h"

#include <limits>

namespace {

std::uint32_t BytesPerPixel(std::uint32_t pixelType)
{
    // GenICam pixel types carry their bit count in bits 16..23.
    return ((pixelType >> 16) & 0xFF) / 8;
}

} // namespace

std::uint32_t KxImage::GetStride() const
{
    return width * BytesPerPixel(pixelType) + padding;
}

KxResult KxImage::Alloc(
    std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t newPixelType, std::uint32_t newPadding)
{
    const std::uint32_t bpp = BytesPerPixel(newPixelType);
    if (bpp == 0)
        return {KxResult::Failed, "Unsupported pixel type"};
    const std::uint64_t bytes = (std::uint64_t(newWidth) * bpp + newPadding) * newHeight;
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        return {KxResult::OutOfRange, "Image too large"};
    owner->Resize(static_cast<std::size_t>(bytes));
    width = newWidth;
    height = newHeight;
    pixelType = newPixelType;
    padding = newPadding;
    return KxResult::OK();
}
