#include "connection/ImageFormat.h"

#include "connection/ConnectionRules.h"

namespace connection {

std::uint32_t ImageFormat::BufferSize() const
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return 0;
    return static_cast<std::uint32_t>(bytesPerPixel) * static_cast<std::uint32_t>(height) *
           static_cast<std::uint32_t>(width);
}

bool ApplyFormatNotification(std::string_view name, const KxGenParameterArray& parameters, ImageFormat& format)
{
    std::int64_t value = 0;
    if (name == "Width" || name == "Height") {
        const auto* node = parameters.GetInteger(KxString(std::string(name)));
        if (!node || !node->GetValue(value).IsOK())
            return false;
        int& field = name == "Width" ? format.width : format.height;
        if (value == field)
            return false;
        field = static_cast<int>(value);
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

void ResizePipelineBuffers(KxPipeline& pipeline, std::uint32_t bytes)
{
    const bool restart = pipeline.IsStarted();
    if (restart)
        pipeline.Stop();
    pipeline.SetBufferSize(bytes);
    if (restart)
        pipeline.Start();
}

} // namespace connection
