#pragma once
// A connected GigE Vision camera: the device with the operations of its stream channels.
#include "kx/KxDevice.h"

#include <cstdint>

class KxDeviceGEV : public KxDevice {
public:
    // Finds the largest packet size that reaches this computer (0, 0: the defaults).
    KxResult NegotiatePacketSize(std::uint32_t channel = 0, std::uint32_t maxSize = 0);
    // Points stream channel `channel` at this host address and port.
    KxResult SetStreamDestination(const KxString& address, std::uint16_t port, std::uint32_t channel = 0);

protected:
    using KxDevice::KxDevice;
};
