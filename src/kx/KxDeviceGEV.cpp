#include "kx/KxDeviceGEV.h"

#include "kx/KxDeviceImpl.h"

namespace {

// Bootstrap registers of stream channel n: port (low 16 bits) and destination address.
constexpr std::uint64_t StreamChannelPort(std::uint32_t channel)
{
    return 0x0D00 + 0x40ull * channel;
}
constexpr std::uint64_t StreamChannelAddress(std::uint32_t channel)
{
    return 0x0D18 + 0x40ull * channel;
}

} // namespace

KxResult KxDeviceGEV::NegotiatePacketSize(std::uint32_t channel, std::uint32_t maxSize)
{
    kx::DeviceCore& core = *impl->core;
    if (!core.IsAlive())
        return {KxResult::NotConnected, "Device not connected"};
    std::lock_guard lock(core.mutex);
    if (!core.device || !ARV_IS_GV_DEVICE(core.device))
        return {KxResult::NotConnected, "Device not connected"};
    ArvGvDevice* gv = ARV_GV_DEVICE(core.device);
    GError* error = nullptr;
    ArvGc* gc = arv_device_get_genicam(core.device);
    // Negotiation sends test packets, which needs "GevSCPSFireTestPacket"; without it the camera's
    // packet size stays, capped at maxSize when one is given.
    if (gc && arv_gc_get_node(gc, "GevSCPSFireTestPacket")) {
        // Aravis receives the test packets on a socket of its own and leaves the stream channel
        // pointed at it: put back the destination of the open stream afterwards.
        guint32 port = 0, address = 0;
        const bool saved = arv_device_read_register(core.device, StreamChannelPort(channel), &port, nullptr) &&
            arv_device_read_register(core.device, StreamChannelAddress(channel), &address, nullptr);
        arv_gv_device_auto_packet_size(gv, &error);
        if (saved) {
            arv_device_write_register(core.device, StreamChannelAddress(channel), address, nullptr);
            arv_device_write_register(core.device, StreamChannelPort(channel), port, nullptr);
        }
        if (error)
            return kx::FromError(error, "Packet size negotiation", core.link.get());
    }
    if (maxSize > 0) {
        const guint current = arv_gv_device_get_packet_size(gv, &error);
        if (error)
            return kx::FromError(error, "Packet size", core.link.get());
        if (current > maxSize) {
            arv_gv_device_set_packet_size(gv, int(maxSize), &error);
            if (error)
                return kx::FromError(error, "Packet size", core.link.get());
        }
    }
    return KxResult::OK();
}

KxResult KxDeviceGEV::SetStreamDestination(const KxString& address, std::uint16_t port, std::uint32_t channel)
{
    kx::DeviceCore& core = *impl->core;
    std::uint32_t wanted = 0;
    if (!kx::TextToIpv4(address.GetUnicode(), wanted))
        return {KxResult::Failed, "Not an IPv4 address: " + address.GetUnicode()};
    if (!core.IsAlive())
        return {KxResult::NotConnected, "Device not connected"};
    std::lock_guard lock(core.mutex);
    if (!core.device)
        return {KxResult::NotConnected, "Device not connected"};
    GError* error = nullptr;
    guint32 scp = 0, scda = 0;
    if (!arv_device_read_register(core.device, StreamChannelPort(channel), &scp, &error) ||
        !arv_device_read_register(core.device, StreamChannelAddress(channel), &scda, &error))
        return kx::FromError(error, "Stream destination", core.link.get());
    if (scda == wanted && (scp & 0xFFFF) == port)
        return KxResult::OK(); // what the open stream wrote already
    // The open stream of this camera wrote its own destination; a second writer would steal its frames.
    if (core.openStreams > 0)
        return {KxResult::Failed,
            "Stream channel " + std::to_string(channel) + " is bound to " + kx::Ipv4ToText(scda) + ":" +
                std::to_string(scp & 0xFFFF) + " by the open stream"};
    if (!arv_device_write_register(core.device, StreamChannelAddress(channel), wanted, &error) ||
        !arv_device_write_register(core.device, StreamChannelPort(channel), (scp & 0xFFFF0000u) | port, &error))
        return kx::FromError(error, "Stream destination", core.link.get());
    return KxResult::OK();
}
