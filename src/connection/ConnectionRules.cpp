#include "connection/ConnectionRules.h"

#include "kx/KxDeviceInfoU3V.h"

#include <array>
#include <cstdio>

namespace connection {

ConnectionTarget ResolveConnectionTarget(const KxDeviceInfo& info, const KxString& previousId)
{
    switch (info.GetType()) {
    case KxDeviceInfo::GEV: return {info.GetConnectionID(), true};
    case KxDeviceInfo::U3V:
        if (const auto* u3v = dynamic_cast<const KxDeviceInfoU3V*>(&info))
            return {u3v->GetDeviceGUID(), false};
        return {previousId, false};
    default: return {previousId, false};
    }
}

std::optional<int> FamilyFromManufacturerInfo(std::string_view manufacturerInfo)
{
    static constexpr std::array<std::string_view, 4> kSubstrings{"QV31Z", "QL27", "QNRZ", "QP9W"};
    for (std::size_t family = 0; family < kSubstrings.size(); ++family) {
        if (manufacturerInfo.find(kSubstrings[family]) != std::string_view::npos)
            return static_cast<int>(family);
    }
    return std::nullopt;
}

int BytesPerPixel(std::int64_t pixelFormat)
{
    return static_cast<int>((static_cast<std::uint64_t>(pixelFormat) >> 19) & 0x1F);
}

std::string FormatIpAddress(std::int64_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    char text[32];
    std::snprintf(text, sizeof text, "%i.%i.%i.%i", int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF),
        int(v & 0xFF));
    return text;
}

std::string FormatMacAddress(std::int64_t value)
{
    const auto v = static_cast<std::uint64_t>(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned((v >> 40) & 0xFF),
        unsigned((v >> 32) & 0xFF), unsigned((v >> 24) & 0xFF), unsigned((v >> 16) & 0xFF), unsigned((v >> 8) & 0xFF),
        unsigned(v & 0xFF));
    return text;
}

std::vector<ListEntry> FrameRateEntries(int family)
{
    switch (family) {
    case 0:
        return {{"60.0  Hz", 0}, {"30.0  Hz", 1}, {"15.0  Hz", 2}, {"9.0   Hz", 3}, {"7.5   Hz", 4}, {"3.75  Hz", 5}};
    case 1: return {{"50.0  Hz", 0}, {"25.0  Hz", 1}, {"12.5  Hz", 2}, {"6.25  Hz", 4}, {"3.125 Hz", 5}};
    case 3: return {{"30.0  Hz", 1}, {"120.0  Hz", 6}, {"240.0  Hz", 7}};
    default: return {};
    }
}

std::vector<ListEntry> FamilyTwoFrameRates()
{
    return {{"60.0  Hz", 4}, {"30.0  Hz", 0}};
}

int FrameRateSelection(int family, std::int64_t irFrameRate)
{
    std::int64_t entry = irFrameRate;
    if (family == 1 && irFrameRate > 2)
        entry = irFrameRate - 1;
    else if (family == 3)
        entry = irFrameRate == 1 ? 0 : irFrameRate == 6 ? 1 : 2;
    const auto count = static_cast<std::int64_t>(FrameRateEntries(family).size());
    return entry >= 0 && entry < count ? static_cast<int>(entry) : -1;
}

AcquisitionModeKind ClassifyAcquisitionMode(std::string_view modeText)
{
    if (modeText.find("Continuous") != std::string_view::npos)
        return AcquisitionModeKind::Continuous;
    if (modeText.find("Multi") != std::string_view::npos || modeText.find("Single") != std::string_view::npos)
        return AcquisitionModeKind::SingleOrMulti;
    return AcquisitionModeKind::Other;
}

} // namespace connection
