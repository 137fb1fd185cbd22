#pragma once
// Starts and stops a camera's acquisition and tells its sink about every change.
#include "kx/KxAcquisitionStateEventSink.h"
#include "kx/KxResult.h"

#include <cstdint>
#include <memory>

class KxDevice;
class KxStream;

class KxAcquisitionStateManager {
public:
    KxAcquisitionStateManager(KxDevice* device, KxStream* stream, std::uint32_t source = 0);
    ~KxAcquisitionStateManager();
    KxAcquisitionStateManager(const KxAcquisitionStateManager&) = delete;
    KxAcquisitionStateManager& operator=(const KxAcquisitionStateManager&) = delete;

    // "AcquisitionStart" / "AcquisitionStop" on the device (with the source selected).
    KxResult Start();
    KxResult Stop();
    bool IsAcquiring() const;
    std::uint32_t GetSource() const;
    KxResult RegisterEventSink(KxAcquisitionStateEventSink* sink);
    KxResult UnregisterEventSink(KxAcquisitionStateEventSink* sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
