#pragma once
// Discovery: the computer's interfaces and the cameras reachable through them.
#include "kx/KxDeviceInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

// A network card of this computer.
class KxNetworkAdapter {
public:
    KxNetworkAdapter(KxString name, KxString address, KxString netmask);
    const KxString& GetName() const { return name; }
    // The adapter's IPv4 address as text.
    const KxString& GetIPAddress() const { return address; }
    const KxString& GetSubnetMask() const { return netmask; }
    // Whether the fast receive path (a packet socket, which needs root or CAP_NET_RAW) is usable.
    bool IsVarnelDriverInstalled() const;
    // Version text of that receive path, empty when not usable.
    KxString GetVarnelDriverVersion() const;

private:
    KxString name, address, netmask;
};

// A transport interface: one network adapter (GigE Vision), or the USB bus (USB3 Vision).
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
    // The version of the camera library the program was built with.
    static KxString GetVersion();

private:
    std::vector<std::unique_ptr<KxInterface>> interfaces;
};
