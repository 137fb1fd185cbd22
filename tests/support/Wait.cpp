#include "support/Wait.h"

#include <thread>

namespace support {

Deadline::Deadline(std::chrono::milliseconds timeout) : start(std::chrono::steady_clock::now()), end(start + timeout)
{
}

bool Deadline::Passed() const
{
    return std::chrono::steady_clock::now() >= end;
}

std::chrono::milliseconds Deadline::Elapsed() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds interval)
{
    const Deadline deadline(timeout);
    while (!deadline.Passed()) {
        if (done())
            return true;
        std::this_thread::sleep_for(interval);
    }
    return done();
}

} // namespace support
