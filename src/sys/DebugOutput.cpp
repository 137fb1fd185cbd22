#include "sys/DebugOutput.h"

Q_LOGGING_CATEGORY(lcQuorvis, "quorvis")

namespace sys {

void DebugOutput(std::string_view text)
{
    qCDebug(lcQuorvis).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace sys
