#pragma once
// The temperature log of family-2 cameras: one text line per interval with the sensor, housing
// and centre temperatures, appended to a file named when the worker was created. The interval is
// kept in status-timer ticks of 500 ms.
#include "radiometry/RadiometricModel.h"
#include "sys/SysTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace recording {

// "YYYY-MM-DD hh:mm:ss S.SS H.HH C.CC\r\n", formatted into an 80-byte line; nullopt when the line
// would not fit (values beyond about 10^16), so that it is dropped rather than cut.
std::optional<std::string> FormatLogLine(const sys::LocalTime& time, double sensor, double housing, double centre);

// Appends one line to `fileName` in the recording folder under `baseFolder` (opened, appended to
// and closed per line). False when the line was dropped or the file could not be written.
bool AppendLogLine(const std::string& baseFolder, const std::string& fileName, const sys::LocalTime& time,
    double sensor, double housing, double centre);

// The centre temperature in degrees Celsius as the log records it, by the pixel format: signal
// through the offset form; temperature-linear counts at 0.4 K or 0.04 K when the camera offers
// temperature-linear output; 0.0 otherwise.
double CentreCelsiusForLog(const RadiometricState& model, int irFormat, std::uint32_t centreValue);

// The dialog shows the interval in seconds (ticks / 2) and stores it in ticks (seconds × 2,
// saturated at the largest tick count rather than wrapping).
std::uint32_t LogIntervalSeconds(std::int32_t ticks);
std::int32_t LogIntervalTicks(std::uint32_t seconds);

} // namespace recording
