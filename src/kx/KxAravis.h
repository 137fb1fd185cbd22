#pragma once
// Internals shared by the Aravis side of the camera layer: the per-device core that serialises
// every Aravis call, error conversion and the registry of connected devices by connection id.
#include "kx/KxResult.h"

#include <arv.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// What the control-lost handler touches. Held by the signal's closure as well as by the core, so a
// late emission on Aravis's heartbeat thread never reaches freed memory.
struct LinkState {
    std::atomic<bool> alive{false};
    // Guards `lostPending`; `wake` tells the device's service thread about it.
    std::mutex mutex;
    std::condition_variable wake;
    bool lostPending = false;

    void MarkLost();
};

// One camera connection underneath a KxDevice. Streams keep it alive after the device is freed.
struct DeviceCore {
    ~DeviceCore();

    // Serialises every Aravis call on `device`, its node map and its streams (Aravis objects are not
    // thread-safe). Recursive: a call made under the lock may call again.
    std::recursive_mutex mutex;
    ArvDevice* device = nullptr; // guarded by `mutex`; replaced when the link is restored
    gulong controlLostHandler = 0;
    std::shared_ptr<LinkState> link = std::make_shared<LinkState>();
    std::atomic<int> openStreams{0};

    int type = 0;                 // 0 GigE Vision, 3 USB3 Vision
    std::string connectionId;     // address (GigE Vision) or GUID (USB3 Vision)
    std::string address;          // device IPv4 address
    std::string interfaceAddress; // local address that reaches it
    // GigE Vision: whether this device's stream packet size is settled (SettlePacketSize). Guarded
    // by `mutex`; a device opened afresh settles it again.
    bool packetSizeSettled = false;

    bool IsAlive() const { return link->alive.load(); }
    // Opens the camera afresh (connect and link recovery). Call without `mutex` held: the slow
    // connect runs unlocked, only the swap takes the lock.
    KxResult Open();
    // Drops the Aravis device. Call with `mutex` held.
    void Close();
    // Takes the Aravis device out for the caller to release after unlocking (releasing a device
    // whose camera is gone waits for its heartbeat thread). Call with `mutex` held.
    ArvDevice* Detach();
    // GigE Vision: sets the largest stream packet size that reaches this computer, once per device
    // and before its first stream (a stream sizes its packets as it is created). On loopback the
    // adapter's MTU decides; elsewhere test packets find it, where the camera can send them. Call
    // with `mutex` held.
    KxResult SettlePacketSize(std::uint32_t channel);
};

// A failure from Aravis as a result; frees the error. A time-out marks the link lost at once.
KxResult FromError(GError* error, const std::string& what, LinkState* link = nullptr);

// Connected devices by connection id, for KxStream::CreateAndOpen.
void RegisterDevice(const std::shared_ptr<DeviceCore>& core);
void UnregisterDevice(const DeviceCore* core);
std::shared_ptr<DeviceCore> FindDevice(const std::string& connectionId);

// IPv4 helpers.
bool SameSubnet(const std::string& a, const std::string& b, const std::string& netmask);
std::string Ipv4ToText(std::uint32_t hostOrder);
bool TextToIpv4(const std::string& text, std::uint32_t& hostOrder);

} // namespace kx

namespace kx {

struct AdapterInfo {
    std::string name, address, netmask;
    bool loopback = false;
};
// Every IPv4 network adapter of this computer that is up, loopback included.
std::vector<AdapterInfo> ListAdapters();
// The adapter whose subnet holds `address`, if any.
std::optional<AdapterInfo> AdapterFor(const std::string& address);
// The local address whose subnet holds `address`, or empty.
std::string InterfaceFor(const std::string& address);
// The MTU of the adapter named `name`, or 0 when it cannot be read.
unsigned AdapterMtu(const std::string& name);

} // namespace kx
