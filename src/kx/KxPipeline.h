#pragma once
// A pool of frame buffers that frames are retrieved from. RetrieveNextBuffer pops the next filled
// buffer, ReleaseBuffer gives it back. This base keeps the buffer size and count; the pipeline on
// a camera's stream (KxStreamPipeline) fills its buffers from the camera, and tests put their own
// pipelines under the worker. Without a source of frames a pipeline cannot be started and hands
// out nothing.
#include "kx/KxBuffer.h"

#include <cstdint>
#include <mutex>

class KxPipeline {
public:
    virtual ~KxPipeline();
    KxPipeline(const KxPipeline&) = delete;
    KxPipeline& operator=(const KxPipeline&) = delete;

    // Size and count take effect at the next Start (a started pipeline is resized at once by
    // stopping, resizing and restarting only when the caller does so). A size of 0 and a count
    // outside 1 to 1024 are refused.
    virtual KxResult SetBufferSize(std::uint32_t bytes);
    virtual KxResult SetBufferCount(std::uint32_t count);
    virtual std::uint32_t GetBufferSize() const;
    virtual std::uint32_t GetBufferCount() const;
    virtual KxResult Start();
    virtual KxResult Stop();
    virtual bool IsStarted() const;
    // Drops every filled buffer that has not been retrieved yet.
    virtual KxResult Reset();
    // Waits up to `timeoutMs` for the next buffer. The returned result tells whether a buffer was
    // obtained (then *buffer is set and must be released); `operationResult` tells whether that
    // frame is complete (OK) or broken (InvalidFrame).
    virtual KxResult RetrieveNextBuffer(
        KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult = nullptr);
    virtual KxResult ReleaseBuffer(KxBuffer* buffer);

protected:
    KxPipeline();

private:
    mutable std::mutex settingsMutex; // guards bufferSize and bufferCount
    std::uint32_t bufferSize = 0;
    std::uint32_t bufferCount = 8;
};
