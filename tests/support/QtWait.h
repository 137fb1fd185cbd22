#pragma once
// Waiting in widget tests: the calling thread's Qt events run while the test waits, so that what
// the window thread posts to itself, its timers and queued signals go on.
#include "support/Wait.h"

namespace support {

// As WaitFor, running the calling thread's events between the checks.
bool WaitForEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);

} // namespace support
