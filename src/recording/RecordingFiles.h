#pragma once
// Where recordings go and how their files are created: the "Quorvis" folder under the pictures
// folder, names from the local date and time, and exclusive creation, so that a file never
// replaces another (two saves in one second get "_1", "_2", … before the extension) and never
// follows a link planted in its place.
#include "sys/OutputFile.h"
#include "sys/SysTime.h"

#include <string>

namespace recording {

// The recording folder under `baseFolder`, created when missing (only that last level; a
// failure is ignored: opening a file in it then fails).
std::string RecordingFolder(const std::string& baseFolder);

// "YYYYMMDD_HHMMSS" of a local time.
std::string StampedStem(const sys::LocalTime& time);

// Creates `folder`/`stem`.`extension`, or the first free `stem`_k.`extension` (k = 1, 2, …),
// exclusively. On success `file` is open on it and `path` holds its name.
sys::FileResult CreateNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
    sys::OutputFile& file, std::string& path);

} // namespace recording
