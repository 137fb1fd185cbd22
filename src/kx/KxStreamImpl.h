#pragma once
// The inside of a KxStream, shared with the pipeline.
#include "kx/KxAravis.h"
#include "kx/KxMemoryParameterArray.h"
#include "kx/KxStream.h"

#include <map>
#include <shared_mutex>

struct KxStream::Impl {
    ~Impl();
    void CloseStream();
    std::uint64_t ReadInfo(const std::string& infoName);

    std::shared_ptr<kx::DeviceCore> core;
    // Held shared while a retrieval waits on `stream`, exclusively while the stream is closed.
    std::shared_mutex useMutex;
    ArvStream* stream = nullptr; // calls other than push/pop go through core->mutex
    std::atomic<bool> open{false};
    bool threadRunning = false; // Aravis's receiving thread; guarded by core->mutex
    // Incremented by AbortQueuedBuffers: a retrieval in progress returns at once.
    std::atomic<std::uint64_t> aborts{0};
    std::string localAddress;
    std::uint16_t localPort = 0;

    KxMemoryParameterArray statistics;
    // Guards `baseline`: the counters at the last "Reset" (Aravis's own counters never go back).
    std::mutex baselineMutex;
    std::map<std::string, std::uint64_t> baseline;
};
