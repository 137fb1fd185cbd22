#pragma once
// The main window's enabling rules: which controls are enabled in a given connection state.
#include <vector>

struct ControlEnabling {
    int id;
    bool enabled;
    bool operator==(const ControlEnabling&) const = default;
};

// `connected`: a device exists and reports itself connected. `family` the camera family,
// `irFormat` the pixel content (0 raw signal), `radiometryAvailable` the radiometric model's flag,
// `frameRateSelectable` whether the frame-rate list has entries. Returns every control the rules
// cover, each once.
std::vector<ControlEnabling> ComputeControlEnabling(
    bool connected, int family, int irFormat, bool radiometryAvailable, bool frameRateSelectable);
