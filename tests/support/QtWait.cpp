#include "support/QtWait.h"

#include <QTest>

namespace support {

bool WaitForEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

} // namespace support
