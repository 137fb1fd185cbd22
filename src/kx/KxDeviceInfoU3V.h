#pragma once
// Description of a USB3 Vision camera found by discovery.
#include "kx/KxDeviceInfo.h"

#include <utility>

class KxDeviceInfoU3V : public KxDeviceInfo {
public:
    KxDeviceInfoU3V(KxString connectionId, KxString guid)
        : KxDeviceInfo(U3V, std::move(connectionId)), guid(std::move(guid))
    {
    }
    const KxString& GetDeviceGUID() const { return guid; }

private:
    KxString guid;
};
