#pragma once
// A connected camera: its control channel, its device node map and the communication node map.
#include "kx/KxDeviceInfo.h"
#include "kx/KxGenParameterArray.h"

#include <memory>

class KxDevice;

// Link notifications, delivered on the layer's own threads.
class KxDeviceEventSink {
public:
    virtual ~KxDeviceEventSink() = default;
    virtual void OnLinkLost(KxDevice* device) = 0;
    virtual void OnLinkRestored(KxDevice* device) = 0;
};

class KxDevice {
public:
    // Opens the control channel to the camera `info` describes. On failure returns nullptr and a
    // failure in `result`. The device is freed with Free.
    static KxDevice* CreateAndConnect(const KxDeviceInfo* info, KxResult* result = nullptr);
    static void Free(KxDevice* device);

    virtual ~KxDevice();
    bool IsConnected() const;
    // The camera's GenICam features.
    KxGenParameterArray* GetParameters();
    // The settings of our side of the link: "AnswerTimeout" (ms), "CommandRetryCount",
    // "LinkRecoveryEnabled" (on by default), "HeartbeatTimeout" (ms) and the like.
    KxGenParameterArray* GetCommunicationParameters();
    KxResult RegisterEventSink(KxDeviceEventSink* sink);
    KxResult UnregisterEventSink(KxDeviceEventSink* sink);
    int GetType() const;
    const KxString& GetConnectionID() const;

    struct Impl;
    Impl* GetImpl() const { return impl.get(); }

protected:
    explicit KxDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

class KxDeviceGEV : public KxDevice {
public:
    // Finds the largest packet size that reaches this computer (0, 0: the defaults).
    KxResult NegotiatePacketSize(std::uint32_t channel = 0, std::uint32_t maxSize = 0);
    // Points stream channel `channel` at this host address and port.
    KxResult SetStreamDestination(const KxString& address, std::uint16_t port, std::uint32_t channel = 0);

protected:
    using KxDevice::KxDevice;
};
