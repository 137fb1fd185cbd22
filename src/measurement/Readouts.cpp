#include "measurement/Readouts.h"

#include <cstdio>

namespace measurement {

std::optional<double> RawToKelvin(std::uint16_t raw, IrFormat irFormat, const RadiometricState& state)
{
    if (irFormat == IrFormatSignal) {
        if (!state.radiometryAvailable)
            return std::nullopt;
        if (state.cameraFamily == 2)
            return static_cast<double>(state.SignalToKelvinOffset(raw));
        return state.SignalToKelvinGainOffset(raw);
    }
    // The last shown digit depends on the single-precision scaling.
    return static_cast<double>(state.LinearCountsToKelvin(raw, irFormat));
}

std::optional<double> RawToPresentation(
    std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state)
{
    if (unit == PresentationSignal)
        return static_cast<double>(raw);
    const std::optional<double> kelvin = RawToKelvin(raw, irFormat, state);
    if (!kelvin)
        return std::nullopt;
    return FromKelvin(*kelvin, TemperatureUnitForPresentation(unit));
}

std::string UnitSuffix(PresentationUnit unit)
{
    switch (unit) {
    case PresentationCelsius: return "\u00B0C";
    case PresentationFahrenheit: return "\u00B0F";
    case PresentationKelvin: return "K";
    default: return {};
    }
}

namespace {

std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string RawText(std::uint16_t raw)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", int{raw});
    return text;
}

} // namespace

std::string MeasuredValueText(
    std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state)
{
    if (unit == PresentationSignal)
        return RawText(raw);
    const std::optional<double> value = RawToPresentation(raw, unit, irFormat, state);
    if (!value)
        return {};
    // Signal pixels of the gain-offset families are shown without a unit.
    if (irFormat == IrFormatSignal && state.cameraFamily != 2)
        return Printf("%.1f", *value);
    return Printf("%.1f ", *value) + UnitSuffix(unit);
}

std::string ScaleValueText(std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state)
{
    if (unit == PresentationSignal)
        return RawText(raw);
    const std::optional<double> value = RawToPresentation(raw, unit, irFormat, state);
    return value ? Printf("%.1f", *value) : std::string();
}

ReadoutTexts FormatReadouts(
    const RawReadouts& raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state)
{
    const auto measured = [&](std::uint16_t v) { return MeasuredValueText(v, unit, irFormat, state); };
    const auto scale = [&](std::uint16_t v) { return ScaleValueText(v, unit, irFormat, state); };
    return {measured(raw.flyingSpot), measured(raw.centreSpot), measured(raw.areaAverage), measured(raw.areaMin),
        measured(raw.areaMax), scale(raw.scaleLow), scale(raw.scaleHigh)};
}

std::string StreamStatisticsText(
    std::int32_t framesReceived, std::uint32_t startTick, std::uint32_t nowTick, bool acquisitionRunning)
{
    char text[96];
    const std::uint32_t elapsed = nowTick - startTick;
    if (!acquisitionRunning || elapsed == 0) {
        std::snprintf(text, sizeof text, "Stream: %d images N/A FPS", framesReceived);
    } else {
        // The count is unsigned for the rate, as the worker only ever adds to it.
        const double rate = static_cast<std::uint32_t>(framesReceived) * 1000.0 / elapsed;
        std::snprintf(text, sizeof text, "Stream: %d images %.1f FPS", framesReceived, rate);
    }
    return text;
}

std::string CountText(std::int32_t count)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    return text;
}

std::string LevelText(std::uint32_t level)
{
    return level != 0 ? "High" : "Low";
}

} // namespace measurement
