#pragma once
// Tells about every start and stop of a camera's acquisition made through its manager.
#include <cstdint>

class KxAcquisitionStateManager;

class KxAcquisitionStateEventSink {
public:
    virtual ~KxAcquisitionStateEventSink() = default;
    // manager, the new state (0 idle, 1 acquiring), the source and a reserved word.
    virtual void OnAcquisitionStateNotify(
        KxAcquisitionStateManager* manager, int state, std::uint32_t source, std::uint32_t reserved) = 0;
};
