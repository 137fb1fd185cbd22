#include "kx/KxDeviceGEV.h"

#include "kx/KxDeviceImpl.h"

#include <algorithm>
#include <optional>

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

// The largest packet size the camera describes that fits in `mtu` bytes (its maximum when the MTU
// is unknown), on the feature's increment; 0 when the camera does not describe its bounds.
guint LargestPacketSize(ArvDevice* device, unsigned mtu)
{
    gint64 minimum = 0, maximum = 0;
    GError* error = nullptr;
    arv_device_get_integer_feature_bounds(device, "GevSCPSPacketSize", &minimum, &maximum, &error);
    if (error) {
        g_clear_error(&error);
        return 0;
    }
    gint64 increment = arv_device_get_integer_feature_increment(device, "GevSCPSPacketSize", &error);
    if (error || increment < 1) {
        g_clear_error(&error);
        increment = 1;
    }
    gint64 size = mtu > 0 ? std::min<gint64>(maximum, mtu) : maximum;
    size = minimum + (size - minimum) / increment * increment;
    return size >= minimum && size > 0 ? guint(size) : 0;
}

} // namespace

namespace kx {

KxResult DeviceCore::SettlePacketSize(std::uint32_t channel)
{
    if (!device || !ARV_IS_GV_DEVICE(device))
        return {KxResult::NotConnected, "Device not connected"};
    packetSizeSettled = true; // searched once, whatever the outcome
    GError* error = nullptr;
    ArvGc* gc = arv_device_get_genicam(device);
    const std::optional<AdapterInfo> adapter = AdapterFor(address);
    if (adapter && adapter->loopback) {
        // On loopback nothing between the ends limits a packet but the adapter's MTU: take the
        // largest size the camera allows within it, without test packets.
        const guint size = LargestPacketSize(device, AdapterMtu(adapter->name));
        if (size > 0)
            arv_device_set_integer_feature_value(device, "GevSCPSPacketSize", size, &error);
        if (error)
            return FromError(error, "Packet size", link.get());
    } else if (gc && arv_gc_get_node(gc, "GevSCPSFireTestPacket")) {
        // Test packets need "GevSCPSFireTestPacket"; without it the camera's packet size stays.
        // Aravis receives the test packets on a socket of its own and leaves the stream channel
        // pointed at it: put back the destination the channel had.
        guint32 savedPort = 0, savedAddress = 0;
        const bool saved = arv_device_read_register(device, StreamChannelPort(channel), &savedPort, nullptr) &&
            arv_device_read_register(device, StreamChannelAddress(channel), &savedAddress, nullptr);
        arv_gv_device_auto_packet_size(ARV_GV_DEVICE(device), &error);
        if (saved) {
            arv_device_write_register(device, StreamChannelAddress(channel), savedAddress, nullptr);
            arv_device_write_register(device, StreamChannelPort(channel), savedPort, nullptr);
        }
        if (error)
            return FromError(error, "Packet size negotiation", link.get());
    }
    return KxResult::OK();
}

} // namespace kx

KxResult KxDeviceGEV::NegotiatePacketSize(std::uint32_t channel, std::uint32_t maxSize)
{
    kx::DeviceCore& core = *impl->core;
    if (!core.IsAlive())
        return {KxResult::NotConnected, "Device not connected"};
    std::lock_guard lock(core.mutex);
    if (!core.device || !ARV_IS_GV_DEVICE(core.device))
        return {KxResult::NotConnected, "Device not connected"};
    if (!core.packetSizeSettled)
        if (const KxResult settled = core.SettlePacketSize(channel); settled.IsFailure())
            return settled;
    ArvGvDevice* gv = ARV_GV_DEVICE(core.device);
    GError* error = nullptr;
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
