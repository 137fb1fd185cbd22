#pragma once
// The image format the pipeline's buffers are sized for, and how it follows the camera.
#include "kx/KxGenParameterArray.h"
#include "kx/KxPipeline.h"

#include <cstdint>
#include <string_view>

namespace connection {

struct ImageFormat {
    int width = 0;
    int height = 0;
    std::int64_t pixelFormat = 0;
    int bytesPerPixel = 0;

    // Bytes of one frame: bytesPerPixel × height × width (0 for a format that makes no sense).
    std::uint32_t BufferSize() const;
    bool operator==(const ImageFormat&) const = default;
};

// Handles a change notification of the camera's "Width", "Height" or "PixelFormat": reads the
// camera's value and stores it when it differs (a new pixel format also sets bytesPerPixel).
// Returns true when the format changed. Other names, and failed reads, change nothing.
bool ApplyFormatNotification(std::string_view name, const KxGenParameterArray& parameters, ImageFormat& format);

// Gives the pipeline buffers of `bytes`; a started pipeline is stopped for it and started again.
void ResizePipelineBuffers(KxPipeline& pipeline, std::uint32_t bytes);

} // namespace connection
