#include "kx/KxPipeline.h"

KxPipeline::KxPipeline() = default;
KxPipeline::~KxPipeline() = default;

KxResult KxPipeline::SetBufferSize(std::uint32_t bytes)
{
    if (bytes == 0)
        return {KxResult::OutOfRange, "Buffer size 0"};
    std::lock_guard lock(settingsMutex);
    bufferSize = bytes;
    return KxResult::OK();
}

KxResult KxPipeline::SetBufferCount(std::uint32_t count)
{
    if (count == 0 || count > 1024)
        return {KxResult::OutOfRange, "Buffer count out of range"};
    std::lock_guard lock(settingsMutex);
    bufferCount = count;
    return KxResult::OK();
}

std::uint32_t KxPipeline::GetBufferSize() const
{
    std::lock_guard lock(settingsMutex);
    return bufferSize;
}

std::uint32_t KxPipeline::GetBufferCount() const
{
    std::lock_guard lock(settingsMutex);
    return bufferCount;
}

KxResult KxPipeline::Start()
{
    return {KxResult::Failed, "No source of frames"};
}

KxResult KxPipeline::Stop()
{
    return KxResult::OK(); // never started
}

bool KxPipeline::IsStarted() const
{
    return false;
}

KxResult KxPipeline::Reset()
{
    return {KxResult::Failed, "No source of frames"};
}

KxResult KxPipeline::RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t, KxResult*)
{
    if (buffer)
        *buffer = nullptr;
    return {KxResult::Failed, "No source of frames"};
}

KxResult KxPipeline::ReleaseBuffer(KxBuffer*)
{
    return {KxResult::NotFound, "Buffer not retrieved from this pipeline"};
}
