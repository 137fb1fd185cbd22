#include "kx/KxInterface.h"

#include <utility>

KxInterface::KxInterface(Kind kind, KxString name, std::unique_ptr<KxNetworkAdapter> adapter)
    : kind(kind), name(std::move(name)), adapter(std::move(adapter))
{
}

void KxInterface::AddDevice(std::unique_ptr<KxDeviceInfo> info)
{
    devices.push_back(std::move(info));
}

const KxDeviceInfo* KxInterface::GetDeviceInfo(std::uint32_t index) const
{
    return index < devices.size() ? devices[index].get() : nullptr;
}
