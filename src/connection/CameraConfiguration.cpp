#include "connection/CameraConfiguration.h"

#include "kx/KxOptionalFeatures.h"
#include "sys/DebugOutput.h"

#include <algorithm>
#include <cstdio>

namespace connection {

using kx::ReadEnum;
using kx::ReadFloat;
using kx::ReadInteger;
using kx::ReadString;
using kx::WriteEnum;
using kx::WriteEnumText;
using kx::WriteInteger;

Identification IdentifyAndConfigure(
    KxGenParameterArray& parameters, const CameraSetup& previous, const std::function<void()>& readFamilyTwoConstants)
{
    Identification id;
    id.setup = previous;
    id.vendorName = ReadString(parameters, "DeviceVendorName").value_or("");
    id.modelName = ReadString(parameters, "DeviceModelName").value_or("");
    id.manufacturerInfo = ReadString(parameters, "DeviceManufacturerInfo").value_or("N/A");
    sys::DebugOutput(id.manufacturerInfo);

    const std::optional<int> family = FamilyFromManufacturerInfo(id.manufacturerInfo);
    if (!family)
        return id;
    id.recognised = true;
    CameraSetup& s = id.setup;
    s.cameraFamily = *family;
    // The flip belongs to family-3 images only; another camera must not inherit it.
    s.imageFlipped = false;

    switch (*family) {
    case 0:
        WriteInteger(parameters, "Width", 320);
        WriteInteger(parameters, "Height", 246);
        s.imageWidth = 320;
        s.imageHeight = 246;
        WriteEnum(parameters, "PixelFormat", kPixelFormatMono16);
        s.temperatureLinearAvailable = true;
        break;
    case 1:
        WriteInteger(parameters, "Width", 640);
        WriteInteger(parameters, "Height", 483);
        s.imageWidth = 640;
        s.imageHeight = 483;
        WriteEnum(parameters, "PixelFormat", kPixelFormatMono16);
        s.temperatureLinearAvailable = true;
        // Without a windowing value the camera stays at full frame, and the worker must expect that.
        s.irWindowing = static_cast<int>(ReadEnum(parameters, "IRWindowing").value_or(0));
        if (s.irWindowing == 1) {
            WriteInteger(parameters, "Height", 240);
            s.imageHeight = 240;
        } else if (s.irWindowing == 2) {
            WriteInteger(parameters, "Height", 120);
            s.imageHeight = 120;
        }
        break;
    case 2:
        WriteEnum(parameters, "PixelFormat", kPixelFormatMono14);
        if (auto width = ReadInteger(parameters, "Width"))
            s.imageWidth = *width;
        if (auto height = ReadInteger(parameters, "Height"))
            s.imageHeight = *height;
        WriteEnum(parameters, "DigitalOutput", 3);
        WriteEnum(parameters, "CMOSBitDepth", 0);
        if (readFamilyTwoConstants)
            readFamilyTwoConstants();
        s.temperatureLinearAvailable = parameters.GetEnum("TemperatureLinearMode") != nullptr;
        WriteEnum(parameters, "TemperatureLinearMode", 0);
        if (auto options = ReadInteger(parameters, "CameraOptions"))
            s.lowGainUnavailable = (*options & 2) == 0;
        break;
    case 3:
        WriteInteger(parameters, "Width", 1024);
        WriteInteger(parameters, "Height", 770);
        s.imageWidth = 1024;
        s.imageHeight = 770;
        WriteEnum(parameters, "PixelFormat", kPixelFormatMono16);
        s.temperatureLinearAvailable = false;
        if (auto flip = ReadInteger(parameters, "FlipValue"))
            s.imageFlipped = *flip != 0;
        break;
    }
    return id;
}

std::vector<ListEntry> StandardPixelFormatEntries()
{
    return {{"Signal", 0}, {"Temp. linear 0.1K", 1}, {"Temp. linear 0.01K", 2}};
}

std::vector<ListEntry> StandardPresentationEntries()
{
    return {{"Signal", 0}, {"Celsius", 1}, {"Fahrenheit", 2}, {"Kelvin", 3}};
}

ConnectionControls ReadConnectionControls(
    KxGenParameterArray& parameters, const CameraSetup& setup, const WindowSettings& current)
{
    ConnectionControls c;
    c.settings = current;
    WindowSettings& w = c.settings;
    const int family = setup.cameraFamily;

    c.pixelFormat = ReadEnum(parameters, "PixelFormat");
    if (family != 3) {
        if (auto ip = ReadInteger(parameters, "GevCurrentIPAddress"))
            c.ipAddress = FormatIpAddress(*ip);
        if (auto mac = ReadInteger(parameters, "GevMACAddress"))
            c.macAddress = FormatMacAddress(*mac);
    }
    // The feature's name ends in a blank.
    if (auto name = ReadString(parameters, "GevDeviceUserID "))
        c.name = *name;

    c.frameRates.entries = FrameRateEntries(family);
    c.frameRateSelectable = family != 2;
    c.presentations.selection = 0;

    if (family != 2) {
        if (auto rate = ReadEnum(parameters, "IRFrameRate"))
            c.frameRates.selection = FrameRateSelection(family, *rate);
        c.pixelFormats.entries = StandardPixelFormatEntries();
        // A value outside the three formats is taken as unreadable, so that nothing indexed by
        // the format ever sees it.
        if (auto format = ReadEnum(parameters, "IRFormat"); format && *format >= 0 && *format <= 2)
            w.irFormat = static_cast<int>(*format);
        c.pixelFormats.selection = w.irFormat >= 0 && w.irFormat < 3 ? w.irFormat : -1;
        c.celsiusLabelVisible = w.irFormat > 0;
        c.fillTemperatureRanges = true;
        c.presentations.entries = StandardPresentationEntries();
        if (w.irFormat != 0) {
            c.presentations.selection = 1;
            w.presentationUnit = 1;
        } else {
            c.presentations.selection = 0;
            w.presentationUnit = 0;
        }
        c.presentationEnabled = w.irFormat > 0 || w.radiometryAvailable;
        return c;
    }

    // Family 2.
    c.pixelFormats.entries = {{"Signal", 0}};
    if (setup.temperatureLinearAvailable)
        c.pixelFormats.entries.push_back({"Temp. linear", 1});
    c.pixelFormats.selection = 0;
    c.presentations.entries = {{"Signal", 0}};
    if (w.radiometryAvailable) {
        c.presentations.entries.push_back({"Celsius", 1});
        c.presentations.entries.push_back({"Fahrenheit", 2});
        c.presentations.entries.push_back({"Kelvin", 3});
    }
    c.presentations.selection = 0;
    w.irFormat = 0;
    // The list shows "Signal": the shown values follow it.
    w.presentationUnit = 0;

    ListContent gains;
    gains.entries = {{"High Gain", 0}};
    if (!setup.lowGainUnavailable) {
        gains.entries.push_back({"Low Gain", 1});
        if (auto mode = ReadEnum(parameters, "SensorGainMode")) {
            if (*mode == 1) {
                gains.selection = 1;
                w.gainReference = kLowGainReference;
            } else {
                gains.selection = 0;
                w.gainReference = kHighGainReference;
            }
        }
    } else {
        gains.selection = 0;
    }
    c.temperatureRanges = gains;

    if (ReadEnum(parameters, "SensorFrameRate") == 4) {
        c.frameRateSelectable = true;
        c.frameRates.entries = FamilyTwoFrameRates();
        c.frameRates.selection = ReadEnum(parameters, "SensorVideoStandard") == 4 ? 0 : 1;
    }
    return c;
}

std::optional<ListContent> ReadTemperatureRanges(KxGenParameterArray& parameters)
{
    auto* numCases = parameters.GetInteger("NumCases");
    auto* queryCase = parameters.GetInteger("QueryCase");
    auto* low = parameters.GetFloat("QueryCaseLowLimit");
    auto* high = parameters.GetFloat("QueryCaseHighLimit");
    auto* enabled = parameters.GetBoolean("QueryCaseEnabled");
    auto* currentCase = parameters.GetInteger("CurrentCase");
    std::int64_t count = 0;
    if (!numCases || !queryCase || !low || !high || !enabled || !currentCase || !numCases->GetValue(count).IsOK())
        return std::nullopt;

    ListContent ranges;
    // A camera reporting an absurd count must not keep the window querying for ever.
    count = std::min(count, kMaxCalibrationCases);
    for (std::int64_t i = 0; i < count; ++i) {
        queryCase->SetValue(i).Ignore();
        // A limit that cannot be read shows as 0 K.
        const double lowKelvin = ReadFloat(parameters, "QueryCaseLowLimit").value_or(0.0);
        const double highKelvin = ReadFloat(parameters, "QueryCaseHighLimit").value_or(0.0);
        bool usable = false;
        if (!enabled->GetValue(usable).IsOK() || !usable)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.0f - %.0f C", lowKelvin - 273.15, highKelvin - 273.15);
        ranges.entries.push_back({text, i});
    }
    std::int64_t current = 0;
    if (currentCase->GetValue(current).IsOK()) {
        for (std::size_t k = 0; k < ranges.entries.size(); ++k) {
            if (ranges.entries[k].data == current) {
                ranges.selection = static_cast<int>(k);
                break;
            }
        }
    }
    return ranges;
}

void ProgramEventLogic(KxGenParameterArray& parameters, int family, KxGenEventSink* sink)
{
    if (family == 2) {
        WriteEnumText(parameters, "PLC_Q7_Variable0", "PLC_I0");
        WriteEnumText(parameters, "PLC_Q7_Operator0", "Or");
        WriteEnumText(parameters, "PLC_Q7_Variable1", "Zero");
        WriteEnumText(parameters, "PLC_Q7_Operator1", "Or");
        WriteEnumText(parameters, "PLC_Q7_Variable2", "Zero");
        WriteEnumText(parameters, "PLC_Q7_Operator2", "Or");
        WriteEnumText(parameters, "PLC_Q7_Variable3", "Zero");
        WriteInteger(parameters, "LineDebounceFactor", 65535);
        WriteEnumText(parameters, "EventSelector", "PLC_Interrupt_FIFO0_Q7");
        WriteEnumText(parameters, "EventNotification", "GigEVisionEvent");
        if (auto* node = parameters.Get(KxString("PLC_Interrupt_FIFO0_IRQ_mask")); node && sink)
            node->RegisterEventSink(sink).Report("Registration for trigger-input events");
    } else if (family == 3) {
        WriteEnumText(parameters, "EventSelector", "PlcEventQueue0");
        WriteEnumText(parameters, "EventNotification", "On");
        if (parameters.GetInteger("LineDebounceFactor")) {
            WriteEnumText(parameters, "LineSelector", "GpioIn1");
            WriteInteger(parameters, "LineDebounceFactor", 65535);
        }
        kx::WriteString(parameters, "PlcEquation2", "event0=GpioIn1");
        kx::Execute(parameters, "PlcEquationApply");
    }
}

} // namespace connection
