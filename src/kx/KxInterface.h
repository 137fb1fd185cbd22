#pragma once
// A transport interface: one network adapter (GigE Vision), or the USB bus (USB3 Vision).
#include "kx/KxDeviceInfo.h"
#include "kx/KxNetworkAdapter.h"

#include <cstdint>
#include <memory>
#include <vector>

class KxInterface {
public:
    enum Kind { Network, Usb };
    Kind GetKind() const { return kind; }
    const KxString& GetName() const { return name; }
    // The network adapter behind a network interface; nullptr for USB.
    const KxNetworkAdapter* GetNetworkAdapter() const { return adapter.get(); }
    std::uint32_t GetDeviceCount() const { return static_cast<std::uint32_t>(devices.size()); }
    const KxDeviceInfo* GetDeviceInfo(std::uint32_t index) const;

    KxInterface(Kind kind, KxString name, std::unique_ptr<KxNetworkAdapter> adapter);
    void AddDevice(std::unique_ptr<KxDeviceInfo> info);

private:
    Kind kind;
    KxString name;
    std::unique_ptr<KxNetworkAdapter> adapter;
    std::vector<std::unique_ptr<KxDeviceInfo>> devices;
};
