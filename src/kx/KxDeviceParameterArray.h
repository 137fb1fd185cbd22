#pragma once
// A camera's device node map, built by a walk of its GenICam categories.
#include "kx/KxAravis.h"
#include "kx/KxDeviceNodeBackend.h"
#include "kx/KxGenParameterArray.h"

#include <string>

namespace kx {

// The device's node map: the features reached by a walk of the categories from "Root".
class DeviceParameterArray : public KxGenParameterArray {
public:
    DeviceParameterArray(DeviceCore& core, DeviceNodeBackend& backend);
    // Walks the categories of the current Aravis device. Call once, after the first connect.
    void Build();

protected:
    KxGenParameter* FindMissing(const std::string& name) const override;

private:
    void Walk(ArvGc* gc, const char* category, const std::string& parent, int depth);
    DeviceCore& core;
    DeviceNodeBackend& backend;
};

} // namespace kx
