#pragma once
// Waiting in tests: for something observable to happen, up to a deadline generous enough for a
// loaded two-core machine and the sanitized build. A test does not sleep to let something happen;
// it waits for a sign that it has.
#include <chrono>
#include <functional>

namespace support {

// How long a wait gives what normally takes from a fraction of a second to a few seconds.
inline constexpr std::chrono::milliseconds kPatience{20'000};

// An upper bound for an operation that takes `expected` on an idle machine: several times that
// plus a few seconds, so that load does not fail it, while an operation that never ends or
// starts over still does.
constexpr std::chrono::milliseconds Generous(std::chrono::milliseconds expected)
{
    return 4 * expected + std::chrono::milliseconds(5'000);
}

// A point in time a wait gives up at; also tells the time since it was set.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout = kPatience);
    bool Passed() const;
    std::chrono::milliseconds Elapsed() const;

private:
    std::chrono::steady_clock::time_point start, end;
};

// Checks `done` every `interval` until it holds (true) or `timeout` has passed (false, after one
// last check).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience,
    std::chrono::milliseconds interval = std::chrono::milliseconds(5));

} // namespace support
