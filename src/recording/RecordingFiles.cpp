#include "recording/RecordingFiles.h"

#include "sys/Paths.h"

#include <cerrno>

#include <cstdio>

namespace recording {
namespace {

// Enough tries for every save a second can hold; beyond them something else is wrong.
constexpr int kMaxSuffix = 10000;

} // namespace

std::string RecordingFolder(const std::string& baseFolder)
{
    std::string folder = sys::JoinPath(baseFolder, "Quorvis");
    (void)sys::CreateLastFolderLevel(folder);
    return folder;
}

std::string StampedStem(const sys::LocalTime& t)
{
    char stem[64];
    std::snprintf(stem, sizeof stem, "%d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return stem;
}

sys::FileResult CreateNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
    sys::OutputFile& file, std::string& path)
{
    for (int k = 0; k < kMaxSuffix; ++k) {
        const std::string name = k == 0 ? stem + "." + extension : stem + "_" + std::to_string(k) + "." + extension;
        const std::string candidate = sys::JoinPath(folder, name);
        if (file.Open(candidate, sys::OutputFile::Mode::CreateNew) == sys::FileResult::Ok) {
            path = candidate;
            return sys::FileResult::Ok;
        }
        if (errno != EEXIST && errno != ELOOP)
            break; // not a name clash: another name would fail as well
    }
    return sys::FileResult::OpenFailed;
}

} // namespace recording
