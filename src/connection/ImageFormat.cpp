#include "connection/ImageFormat.h"

#include "connection/ConnectionRules.h"

#include <cstdio>
#include <limits>
#include <new>

namespace connection {

std::uint64_t ImageFormat::BufferSize() const
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return 0;
    std::uint64_t pixels = 0, bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), &pixels) ||
        __builtin_mul_overflow(pixels, static_cast<std::uint64_t>(bytesPerPixel), &bytes))
        return std::numeric_limits<std::uint64_t>::max();
    return bytes;
}

bool ImageFormat::IsAccepted() const
{
    return width >= 1 && width <= kMaxImageSide && height >= 1 && height <= kMaxImageSide &&
        BufferSize() <= kMaxFrameBytes;
}

namespace {

std::string Describe(const char* lead, const ImageFormat& f, const char* tail)
{
    char text[320];
    std::snprintf(text, sizeof text, "%s%lld x %lld pixels at %d bits per pixel%s", lead,
        static_cast<long long>(f.width), static_cast<long long>(f.height), f.bytesPerPixel * 8, tail);
    return text;
}

} // namespace

std::string RefusedFormatText(const ImageFormat& format)
{
    return Describe("The camera reports an image of ", format,
        ", which no camera can send (at most 16384 x 16384 pixels at 16 bits per pixel).");
}

std::string OutOfMemoryText(const ImageFormat& format)
{
    return Describe("There is not enough memory for images of ", format, ".");
}

bool ApplyFormatNotification(std::string_view name, const KxGenParameterArray& parameters, ImageFormat& format)
{
    std::int64_t value = 0;
    if (name == "Width" || name == "Height") {
        const auto* node = parameters.GetInteger(KxString(std::string(name)));
        if (!node || !node->GetValue(value).IsOK())
            return false;
        std::int64_t& field = name == "Width" ? format.width : format.height;
        if (value == field)
            return false;
        field = value;
        return true;
    }
    if (name == "PixelFormat") {
        const auto* node = parameters.GetEnum("PixelFormat");
        if (!node || !node->GetValue(value).IsOK() || value == format.pixelFormat)
            return false;
        format.pixelFormat = value;
        format.bytesPerPixel = BytesPerPixel(value);
        return true;
    }
    return false;
}

bool ResizePipelineBuffers(KxPipeline& pipeline, std::uint32_t bytes)
{
    const bool restart = pipeline.IsStarted();
    const std::uint32_t previous = pipeline.GetBufferSize();
    if (restart)
        pipeline.Stop().Report("Pipeline stop for new buffers");
    pipeline.SetBufferSize(bytes).Report("Pipeline buffer size");
    if (!restart)
        return true;
    try {
        pipeline.Start().Report("Pipeline start with new buffers");
        return true;
    } catch (const std::bad_alloc&) {
    }
    pipeline.SetBufferSize(previous).Report("Pipeline buffer size");
    try {
        pipeline.Start().Report("Pipeline start with the previous buffers");
    } catch (const std::bad_alloc&) {
        // Not even the old buffers fit any more: the pipeline stays stopped.
    }
    return false;
}

} // namespace connection
