#pragma once
// Plain rules of the camera connection: how a camera is opened, which family it belongs to, what
// its lists hold and how acquisition is started. No widget and no camera needed.
#include "kx/KxDeviceInfo.h"
#include "radiometry/RadiometricModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace connection {

// Pixel-format codes written to the camera's "PixelFormat".
inline constexpr std::int64_t kPixelFormatMono16 = 0x01100007;
inline constexpr std::int64_t kPixelFormatMono14 = 0x01100025;

// Gain-mode constants of family-2 cameras, kept with the radiometric model's constants.
using ::GainReference;
inline constexpr GainReference kHighGainReference{573.0, 1542.0};
inline constexpr GainReference kLowGainReference{303.0, 150.0};

// How the stream of a selected camera is found, and whether the camera is told where to send it.
struct ConnectionTarget {
    KxString connectionId;
    bool gigEVision = false; // packet size and stream destination are set only for GigE Vision
};

// GigE Vision cameras are reached by their connection id, USB3 Vision cameras by their device
// GUID; any other kind keeps `previousId`.
ConnectionTarget ResolveConnectionTarget(const KxDeviceInfo& info, const KxString& previousId);

// The family whose substring occurs first in the table order ("QV31Z", "QL27", "QNRZ", "QP9W");
// none when no substring occurs. Case-sensitive.
std::optional<int> FamilyFromManufacturerInfo(std::string_view manufacturerInfo);

// Bytes per pixel of a pixel-format code: bits 19 to 23 (bits per pixel divided by 8).
int BytesPerPixel(std::int64_t pixelFormat);

// "%i.%i.%i.%i" of the low 32 bits, most significant byte first.
std::string FormatIpAddress(std::int64_t value);
// "%02X:%02X:%02X:%02X:%02X:%02X" of the low 48 bits, most significant byte first.
std::string FormatMacAddress(std::int64_t value);

// One entry of a combo box: its text and its item data.
struct ListEntry {
    std::string text;
    std::int64_t data = 0;
    bool operator==(const ListEntry&) const = default;
};

// The frame-rate list of families 0, 1 and 3 (item data: the "IRFrameRate" value of the entry).
// Empty for family 2, whose list depends on the camera (FamilyTwoFrameRates).
std::vector<ListEntry> FrameRateEntries(int family);
// The family-2 list when "SensorFrameRate" is 4 (item data: the "SensorVideoStandard" value).
std::vector<ListEntry> FamilyTwoFrameRates();
// The entry of the frame-rate list that an "IRFrameRate" value selects for families 0, 1 and 3;
// -1 when the value has no entry.
int FrameRateSelection(int family, std::int64_t irFrameRate);

// What Play does with the camera's "AcquisitionMode" text.
enum class AcquisitionModeKind {
    Continuous,    // lock the transport parameters and note a running acquisition
    SingleOrMulti, // pulse the lock 1 then 0 with size updates suppressed
    Other,         // start without touching the lock
};
AcquisitionModeKind ClassifyAcquisitionMode(std::string_view modeText);

} // namespace connection
