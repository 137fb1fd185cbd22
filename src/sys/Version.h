#pragma once
// The program's version, from the build.
#include <string>

namespace sys {

struct ProgramVersion {
    int major;
    int minor;
    int patch;
    int build;
};

ProgramVersion GetProgramVersion();
// "major.minor.patch.build"
std::string ProgramVersionText();

} // namespace sys
