#pragma once
// The pixel-format list's choice: what is written to the camera, the window's new pixel format
// and presentation unit, and the controls that depend on them. Also the rule for the recording
// buttons that need signal pixels.
#include "app/QuorvisTypes.h"
#include "kx/KxGenParameterArray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controls {

// An enumeration feature set by value; a missing feature is skipped.
struct FeatureWrite {
    std::string feature;
    std::int64_t value = 0;
    bool operator==(const FeatureWrite&) const = default;
};

// Makes the writes in order, ignoring each result.
void ApplyFeatureWrites(KxGenParameterArray& parameters, const std::vector<FeatureWrite>& writes);

// What the handler reads of the window.
struct PixelFormatInputs {
    CameraFamily family = 0;
    int position = 0; // selected position of the pixel-format list
    bool temperatureLinearAvailable = false;
    bool radiometryAvailable = false;
    int temperatureRangePosition = 0; // family 2: 0 "High Gain", otherwise "Low Gain"
    PresentationUnit presentationUnit = PresentationSignal;
    int presentationEntries = 4; // entries of the presentation list
    bool acquisitionRunning = false;
    bool recording = false; // a sequence recording started from the window is still running
};

struct PixelFormatChange {
    std::vector<FeatureWrite> writes;
    IrFormat irFormat = IrFormatSignal;
    // The presentation list's entry to select, and whether that runs the presentation handler
    // (family 2) or sets the unit below without it (the other families).
    std::optional<int> presentationSelection;
    bool runPresentationHandler = false;
    std::optional<PresentationUnit> presentationUnit;
    std::optional<bool> presentationEnabled;
    bool calibrateEnabled = false;
    bool saveImgEnabled = false;
    bool saveSeqEnabled = false;
    bool operator==(const PixelFormatChange&) const = default;
};

// "IRFormat" takes the position for every family. A family-2 camera with temperature-linear
// output switches its linear mode, and in linear mode takes the resolution of its gain (high gain
// 0.04 K per count, low gain 0.4 K); a unit of Signal turns to Celsius where the list offers it.
// The other families take the position as the format and show Celsius for temperature-linear
// pixels, Signal otherwise. A position outside the three formats is taken as signal.
PixelFormatChange PlanPixelFormatChange(const PixelFormatInputs& in);

// "Save IMG" needs signal pixels; "Save SEQ" also needs that no recording runs, since a new one
// would restart the counters the worker is writing with.
bool SaveImgEnabled(bool acquiring, IrFormat irFormat);
bool SaveSeqEnabled(bool acquiring, IrFormat irFormat, bool recording);

} // namespace controls
