#pragma once
// The pipeline on a camera's image stream: its buffers are queued to the stream while it is
// started, and each retrieval pops the next frame the camera filled, with its status.
#include "kx/KxPipeline.h"

#include <functional>
#include <memory>

class KxStream;

class KxStreamPipeline : public KxPipeline {
public:
    explicit KxStreamPipeline(KxStream* stream);
    ~KxStreamPipeline() override;

    KxResult Start() override;
    KxResult Stop() override;
    bool IsStarted() const override;
    KxResult Reset() override;
    KxResult RetrieveNextBuffer(
        KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult = nullptr) override;
    KxResult ReleaseBuffer(KxBuffer* buffer) override;

    // Runs between a frame's pop from the stream and its hand-over to the caller, inside the one
    // step that Start, Stop and Reset cannot interleave with: tests put a concurrent restart there.
    void SetHandOverHook(std::function<void()> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
