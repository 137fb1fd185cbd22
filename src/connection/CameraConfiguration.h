#pragma once
// The camera set-up of a new connection, as plain steps on the device node map. Each step returns
// what the main window shows or keeps; the window applies it to its controls and members.
// Every camera read or write may fail: a failed write is ignored, a failed read keeps the previous
// value, and a missing feature is skipped.
#include "connection/ConnectionRules.h"
#include "kx/KxGenParameterArray.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace connection {

// What a connection learns about its camera and keeps afterwards. A camera that matches no
// family leaves all of it as it was.
struct CameraSetup {
    int cameraFamily = 0;
    std::int64_t imageWidth = 320; // as the camera reports it (family 2), checked by the caller
    std::int64_t imageHeight = 240;
    int irWindowing = 0;
    bool imageFlipped = false;
    bool lowGainUnavailable = false;
    bool temperatureLinearAvailable = false;
    bool operator==(const CameraSetup&) const = default;
};

struct Identification {
    bool recognised = false;      // a family substring was found
    std::string vendorName;       // empty when absent
    std::string modelName;        // empty when absent
    std::string manufacturerInfo; // "N/A" when it cannot be read
    CameraSetup setup;
};

// Reads the identity texts, recognises the family and writes the family's geometry and pixel
// format. For family 2, `readFamilyTwoConstants` (may be empty) runs once the pixel format and the
// bit depth are written and before "TemperatureLinearMode" is, as the camera's constants depend
// on that order.
Identification IdentifyAndConfigure(KxGenParameterArray& parameters, const CameraSetup& previous,
    const std::function<void()>& readFamilyTwoConstants = {});

// A combo box to be emptied and filled, with the entry to select (-1: none).
struct ListContent {
    std::vector<ListEntry> entries;
    int selection = -1;
    bool operator==(const ListContent&) const = default;
};

// The state of the window that the set-up reads and may change.
struct WindowSettings {
    int irFormat = 0;         // 0 signal, 1 and 2 temperature-linear; never another value
    int presentationUnit = 0; // 0 signal, 1 Celsius, 2 Fahrenheit, 3 Kelvin
    GainReference gainReference;
    bool radiometryAvailable = false;
};

// The result of the identity and list steps of a connection, for the main window to apply.
struct ConnectionControls {
    std::optional<std::int64_t> pixelFormat; // the camera's "PixelFormat", when read
    std::string ipAddress;                   // empty for family 3 or when absent
    std::string macAddress;
    std::string name = "N/A";
    ListContent frameRates;                       // frame-rate list, always refilled
    bool frameRateSelectable = false;             // set the window's flag (it is never cleared)
    ListContent pixelFormats;                     // pixel-format list (selection -1: keep)
    std::optional<bool> celsiusLabelVisible;      // the "°C" label, when it changes
    ListContent presentations;                    // presentation list
    std::optional<bool> presentationEnabled;      // when it changes
    bool fillTemperatureRanges = false;           // families 0, 1, 3: the caller fills the range list
    std::optional<ListContent> temperatureRanges; // family 2: gain list
    WindowSettings settings;                      // the window's values after the set-up
};

// The entries of the pixel-format and presentation lists as the dialog defines them; families
// other than 2 get them back, since a family-2 connection replaces both lists.
std::vector<ListEntry> StandardPixelFormatEntries();
std::vector<ListEntry> StandardPresentationEntries();

// Reads the pixel format, the addresses and the name, and builds the frame-rate, pixel-format,
// presentation and (family 2) gain lists with their selections.
ConnectionControls ReadConnectionControls(
    KxGenParameterArray& parameters, const CameraSetup& setup, const WindowSettings& current);

// The most calibration cases queried, whatever "NumCases" reports.
inline constexpr std::int64_t kMaxCalibrationCases = 256;

// The camera's calibration cases as a temperature-range list: one entry "%.0f - %.0f C" (limits
// in degrees Celsius) per enabled case among the first kMaxCalibrationCases, with the case index
// as item data, and the entry of "CurrentCase" selected. None when a feature of the cases is
// missing or "NumCases" cannot be read; the window then empties the list.
std::optional<ListContent> ReadTemperatureRanges(KxGenParameterArray& parameters);

// Programs the camera's event logic that feeds the trigger counters (families 2 and 3); family 2
// also registers `sink` on "PLC_Interrupt_FIFO0_IRQ_mask". Families 0 and 1: nothing.
void ProgramEventLogic(KxGenParameterArray& parameters, int family, KxGenEventSink* sink);

} // namespace connection
