#pragma once
// Link notifications of a device, delivered on the layer's own threads.
class KxDevice;

class KxDeviceEventSink {
public:
    virtual ~KxDeviceEventSink() = default;
    virtual void OnLinkLost(KxDevice* device) = 0;
    virtual void OnLinkRestored(KxDevice* device) = 0;
};
