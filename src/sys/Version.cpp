#include "sys/Version.h"

namespace sys {

ProgramVersion GetProgramVersion()
{
    return {QUORVIS_VERSION_MAJOR, QUORVIS_VERSION_MINOR, QUORVIS_VERSION_PATCH, 0};
}

std::string ProgramVersionText()
{
    const ProgramVersion v = GetProgramVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + "." +
        std::to_string(v.build);
}

} // namespace sys
