#pragma once
// The image stream of a GigE Vision camera: the stream with the address it receives on.
#include "kx/KxStream.h"

#include <cstdint>

class KxStreamGEV : public KxStream {
public:
    KxString GetLocalIPAddress() const;
    std::uint16_t GetLocalPort() const;

protected:
    using KxStream::KxStream;
};
