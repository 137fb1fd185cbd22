#pragma once
// Debugger output: messages for developers, through the Qt logging category "quorvis".
// Enable or silence with QT_LOGGING_RULES="quorvis.debug=true" (or false).
#include <QLoggingCategory>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcQuorvis)

namespace sys {

// Writes one line to the debugger output.
void DebugOutput(std::string_view text);

} // namespace sys
