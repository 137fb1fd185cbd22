#pragma once
// A pool of frame buffers on a stream. Buffers are queued to the stream while the pipeline is
// started; RetrieveNextBuffer pops the next filled one, ReleaseBuffer gives it back.
// Operations are virtual so that tests can put a fake pipeline under the worker.
#include "kx/KxBuffer.h"

#include <cstdint>
#include <memory>

class KxStream;

class KxPipeline {
public:
    explicit KxPipeline(KxStream* stream);
    virtual ~KxPipeline();
    KxPipeline(const KxPipeline&) = delete;
    KxPipeline& operator=(const KxPipeline&) = delete;

    // Size and count take effect at the next Start (a started pipeline is resized at once by
    // stopping, resizing and restarting only when the caller does so).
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
    virtual KxResult RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult = nullptr);
    virtual KxResult ReleaseBuffer(KxBuffer* buffer);

    struct Impl;

protected:
    KxPipeline(); // for fakes
    std::unique_ptr<Impl> impl;
};
