#pragma once
// A connected camera: its control channel, its device node map and the communication node map.
#include "kx/KxDeviceEventSink.h"
#include "kx/KxDeviceInfo.h"
#include "kx/KxGenParameterArray.h"

#include <memory>

class KxDevice {
public:
    // Opens the control channel to the camera `info` describes. On failure returns nullptr and a
    // failure in `result`. The device is freed with Free. A GigE Vision camera's device is a
    // KxDeviceGEV.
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
