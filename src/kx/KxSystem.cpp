#include "kx/KxSystem.h"

#include "kx/KxAravis.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxDeviceInfoU3V.h"

KxSystem::KxSystem() = default;
KxSystem::~KxSystem() = default;

namespace {

std::string Text(const char* s)
{
    return s ? s : "";
}

} // namespace

KxResult KxSystem::Find()
{
    interfaces.clear();
    std::vector<kx::AdapterInfo> adapters = kx::ListAdapters();
    for (const kx::AdapterInfo& a : adapters)
        interfaces.push_back(std::make_unique<KxInterface>(
            KxInterface::Network, KxString(a.name), std::make_unique<KxNetworkAdapter>(a.name, a.address, a.netmask)));
    const std::size_t networkCount = interfaces.size();
    interfaces.push_back(std::make_unique<KxInterface>(KxInterface::Usb, KxString("USB3 Vision"), nullptr));
    KxInterface* usb = interfaces.back().get();

    arv_update_device_list();
    const unsigned n = arv_get_n_devices();
    for (unsigned i = 0; i < n; ++i) {
        const std::string protocol = Text(arv_get_device_protocol(i));
        std::unique_ptr<KxDeviceInfo> info;
        KxInterface* owner = nullptr;
        if (protocol == "GigEVision") {
            const std::string address = Text(arv_get_device_address(i));
            info = std::make_unique<KxDeviceInfoGEV>(KxString(address));
            info->address = address;
            info->mac = Text(arv_get_device_physical_id(i));
            info->reachable = false;
            for (std::size_t k = 0; k < networkCount; ++k) {
                const KxNetworkAdapter* adapter = interfaces[k]->GetNetworkAdapter();
                if (kx::SameSubnet(
                        adapter->GetIPAddress().GetUnicode(), address, adapter->GetSubnetMask().GetUnicode())) {
                    owner = interfaces[k].get();
                    info->interfaceAddress = adapter->GetIPAddress();
                    info->reachable = true;
                    break;
                }
            }
            // A camera that answered the broadcast from a subnet no adapter is on: listed, not usable.
            if (!owner) {
                for (std::size_t k = 0; k < networkCount && !owner; ++k)
                    if (interfaces[k]->GetNetworkAdapter()->GetIPAddress().GetUnicode().rfind("127.", 0) != 0)
                        owner = interfaces[k].get();
                if (!owner && networkCount > 0)
                    owner = interfaces[0].get();
            }
        } else if (protocol == "USB3Vision") {
            const std::string id = Text(arv_get_device_id(i));
            info = std::make_unique<KxDeviceInfoU3V>(KxString(id), KxString(id));
            owner = usb;
        } else {
            continue; // Aravis's own in-process fake interface and anything unknown
        }
        info->vendor = Text(arv_get_device_vendor(i));
        info->model = Text(arv_get_device_model(i));
        info->serial = Text(arv_get_device_serial_nbr(i));
        info->manufacturerInfo = Text(arv_get_device_manufacturer_info(i));
        if (owner)
            owner->AddDevice(std::move(info));
    }
    return KxResult::OK();
}

std::uint32_t KxSystem::GetInterfaceCount() const
{
    return static_cast<std::uint32_t>(interfaces.size());
}

const KxInterface* KxSystem::GetInterface(std::uint32_t index) const
{
    return index < interfaces.size() ? interfaces[index].get() : nullptr;
}

std::vector<const KxDeviceInfo*> KxSystem::GetDevices() const
{
    std::vector<const KxDeviceInfo*> all;
    for (const auto& i : interfaces)
        for (std::uint32_t k = 0; k < i->GetDeviceCount(); ++k)
            all.push_back(i->GetDeviceInfo(k));
    return all;
}

KxString KxSystem::GetVersion()
{
    return KxString("Aravis " + std::to_string(arv_get_major_version()) + "." +
        std::to_string(arv_get_minor_version()) + "." + std::to_string(arv_get_micro_version()));
}
