// Random answers to the liveness probe: the acknowledgement decoder must never read past the
// datagram, and must keep its promises: only an acknowledgement of the request asked about counts,
// and only a successful one of a whole register gives a value.
#include "kx/KxLinkProbe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes pick the request id asked about; the rest is the datagram, copied to a
    // block of its own size so that a read past it is caught.
    if (size < 2)
        return 0;
    const std::uint16_t requestId = Get16(data);
    const std::size_t length = size - 2;
    std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[length ? length : 1]);
    if (length)
        std::memcpy(datagram.get(), data + 2, length);

    const bool ack = kx::gvcp::IsReadRegisterAck(datagram.get(), length, requestId);
    if (ack) {
        Check(length >= 8);
        Check(Get16(datagram.get() + 2) == kx::gvcp::kReadRegisterAck);
        Check(Get16(datagram.get() + 6) == requestId);
    }
    const auto value = kx::gvcp::DecodeReadRegisterAck(datagram.get(), length, requestId);
    if (value) {
        Check(ack && length >= 12 && Get16(datagram.get()) == 0);
        Check(*value == ((std::uint32_t(Get16(datagram.get() + 8)) << 16) | Get16(datagram.get() + 10)));
    }
    Check(!kx::gvcp::IsReadRegisterAck(nullptr, length, requestId));
    return 0;
}
