#pragma once
// What the operator reads: raw values from the worker converted to the presentation unit and
// written as text, the display-scale texts, the stream statistics line and the trigger texts.
// Plain functions on one radiometric state, so that everything showing or storing a measured
// value (the status refresh, the alarm, the log, the files) converts it the same way.
//
// The camera family of the conversions is the state's (cameraFamily): 2 selects the offset form
// and the family-2 temperature-linear resolutions.
#include "app/QuorvisTypes.h"
#include "radiometry/RadiometricModel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace measurement {

// The temperature behind a raw value in kelvin: by the radiometric form of the camera family for
// signal pixels (nullopt while radiometry is not available), by the fixed resolution for
// temperature-linear pixels (computed in single precision and then widened).
std::optional<double> RawToKelvin(std::uint16_t raw, IrFormat irFormat, const RadiometricState& state);

// The raw value in the presentation unit: the raw value itself for Signal, otherwise the
// temperature in degrees Celsius, degrees Fahrenheit or kelvin; nullopt when it has none.
std::optional<double> RawToPresentation(
    std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state);

// The unit suffix of readouts ("°C", "°F", "K"; empty for Signal), in UTF-8.
std::string UnitSuffix(PresentationUnit unit);

// A spot or area value: "%d" of the raw value for Signal; "%.1f" for signal pixels of families 0,
// 1 and 3; "%.1f <suffix>" for family 2 and for temperature-linear pixels; empty without a
// temperature.
std::string MeasuredValueText(
    std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state);
// A display-scale limit: as a measured value, but never with a suffix (the unit label beside the
// scale edits shows the unit).
std::string ScaleValueText(std::uint16_t raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state);

// The seven raw values the status refresh reads from the worker, and their texts.
struct RawReadouts {
    std::uint16_t flyingSpot = 0;
    std::uint16_t centreSpot = 0;
    std::uint16_t areaAverage = 0;
    std::uint16_t areaMin = 0;
    std::uint16_t areaMax = 0;
    std::uint16_t scaleLow = 0;
    std::uint16_t scaleHigh = 0;
};

struct ReadoutTexts {
    std::string flyingSpot;
    std::string centreSpot;
    std::string areaAverage;
    std::string areaMin;
    std::string areaMax;
    std::string scaleLow;
    std::string scaleHigh;
    bool operator==(const ReadoutTexts&) const = default;
};

ReadoutTexts FormatReadouts(
    const RawReadouts& raw, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state);

// The stream statistics line: "Stream: %d images %.1f FPS" with the average rate since startTick
// while acquiring, "Stream: %d images N/A FPS" otherwise, and also when no millisecond has passed
// since startTick (no rate to give). Ticks are the wrapping 32-bit millisecond count.
std::string StreamStatisticsText(
    std::int32_t framesReceived, std::uint32_t startTick, std::uint32_t nowTick, bool acquisitionRunning);

// "%d" of a trigger count, and "High" or "Low" of an input level.
std::string CountText(std::int32_t count);
std::string LevelText(std::uint32_t level);

} // namespace measurement
