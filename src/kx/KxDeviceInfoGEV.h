#pragma once
// Description of a GigE Vision camera found by discovery.
#include "kx/KxDeviceInfo.h"

#include <utility>

class KxDeviceInfoGEV : public KxDeviceInfo {
public:
    explicit KxDeviceInfoGEV(KxString connectionId) : KxDeviceInfo(GEV, std::move(connectionId)) { }
};
