#pragma once
// The image format the pipeline's buffers are sized for, how it follows the camera, and which
// formats the program accepts at all.
#include "kx/KxGenParameterArray.h"
#include "kx/KxPipeline.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace connection {

// The largest image a camera can send: 16384 × 16384 pixels of 16 bits. Sizes from a camera are
// checked against it before they size any buffer, so no size computation can overflow.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{kMaxImageSide} * kMaxImageSide * 2;

struct ImageFormat {
    std::int64_t width = 0; // as the camera reports them, not yet checked
    std::int64_t height = 0;
    std::int64_t pixelFormat = 0;
    int bytesPerPixel = 0;

    // Bytes of one frame, bytesPerPixel × height × width in 64 bits (0 for a format that makes
    // no sense, the largest value when the product does not fit).
    std::uint64_t BufferSize() const;
    // Each side 1 to kMaxImageSide pixels and a frame of at most kMaxFrameBytes. Only an accepted
    // format is kept, and it sizes buffers only once its pixel size is known (BufferSize() > 0).
    bool IsAccepted() const;
    bool operator==(const ImageFormat&) const = default;
};

// The operator's message for a format that is not accepted, naming its values.
std::string RefusedFormatText(const ImageFormat& format);
// The operator's message when the buffers of an accepted format could not be allocated.
std::string OutOfMemoryText(const ImageFormat& format);

// Handles a change notification of the camera's "Width", "Height" or "PixelFormat": reads the
// camera's value and stores it, unchecked, when it differs (a new pixel format also sets
// bytesPerPixel). Returns true when the format changed. Other names, and failed reads, change
// nothing.
bool ApplyFormatNotification(std::string_view name, const KxGenParameterArray& parameters, ImageFormat& format);

// Gives the pipeline buffers of `bytes`; a started pipeline is stopped for it and started again.
// When the new buffers cannot be allocated the pipeline goes back to its previous size (started
// again if it was) and the result is false.
bool ResizePipelineBuffers(KxPipeline& pipeline, std::uint32_t bytes);

} // namespace connection
