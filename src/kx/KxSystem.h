#pragma once
// Discovery: the computer's interfaces and the cameras reachable through them.
#include "kx/KxDeviceInfo.h"
#include "kx/KxInterface.h"
#include "kx/KxResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class KxSystem {
public:
    KxSystem();
    ~KxSystem();
    // Lists the interfaces and discovers the cameras on each (about a second on a network).
    KxResult Find();
    std::uint32_t GetInterfaceCount() const;
    const KxInterface* GetInterface(std::uint32_t index) const;
    // Every camera found, across interfaces.
    std::vector<const KxDeviceInfo*> GetDevices() const;
    // The version of the camera library the program runs with ("Aravis major.minor.micro").
    static KxString GetVersion();
    // The level of the camera interface this layer provides, as the program reports it.
    static constexpr const char* kInterfaceVersion = "4.1.6.3809";

private:
    std::vector<std::unique_ptr<KxInterface>> interfaces;
};
