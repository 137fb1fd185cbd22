#include "recording/TemperatureLog.h"

#include "recording/RecordingFiles.h"
#include "sys/OutputFile.h"
#include "sys/Paths.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace recording {

std::optional<std::string> FormatLogLine(const sys::LocalTime& t, double sensor, double housing, double centre)
{
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d %.2f %.2f %.2f\r\n", t.year, t.month,
        t.day, t.hour, t.minute, t.second, sensor, housing, centre);
    if (n < 0 || n >= static_cast<int>(sizeof line))
        return std::nullopt;
    return std::string(line, static_cast<std::size_t>(n));
}

bool AppendLogLine(const std::string& baseFolder, const std::string& fileName, const sys::LocalTime& time,
    double sensor, double housing, double centre)
{
    const std::string folder = RecordingFolder(baseFolder);
    const auto line = FormatLogLine(time, sensor, housing, centre);
    if (!line)
        return false;
    sys::OutputFile file;
    if (file.Open(sys::JoinPath(folder, fileName), sys::OutputFile::Mode::Append) != sys::FileResult::Ok)
        return false;
    const sys::FileResult written = file.WriteText(*line);
    const sys::FileResult closed = file.Close();
    return written == sys::FileResult::Ok && closed == sys::FileResult::Ok;
}

double CentreCelsiusForLog(const RadiometricState& model, int irFormat, std::uint32_t centreValue)
{
    const auto value = static_cast<std::uint16_t>(std::min<std::uint32_t>(centreValue, 0xFFFF));
    switch (irFormat) {
    case 0: return static_cast<double>(model.SignalToKelvinOffset(value) - 273.15f);
    case 1:
    case 2:
        if (!model.temperatureLinearAvailable)
            return 0.0;
        return static_cast<double>(static_cast<float>(value) * (irFormat == 1 ? 0.4f : 0.04f)) -
            static_cast<double>(273.15f);
    default: return 0.0;
    }
}

std::uint32_t LogIntervalSeconds(std::int32_t ticks)
{
    return static_cast<std::uint32_t>(ticks / 2);
}

std::int32_t LogIntervalTicks(std::uint32_t seconds)
{
    const std::uint64_t ticks = std::uint64_t{seconds} * 2;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(ticks, std::numeric_limits<std::int32_t>::max()));
}

} // namespace recording
