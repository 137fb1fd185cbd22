#pragma once
// A network card of this computer.
#include "kx/KxString.h"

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
