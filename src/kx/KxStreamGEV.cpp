#include "kx/KxStreamGEV.h"

#include "kx/KxStreamImpl.h"

KxString KxStreamGEV::GetLocalIPAddress() const
{
    return KxString(impl->localAddress);
}

std::uint16_t KxStreamGEV::GetLocalPort() const
{
    return impl->localPort;
}
