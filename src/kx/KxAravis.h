#pragma once
// Internals shared by the Aravis side of the camera layer: the per-device core that serialises
// every Aravis call, error conversion and the registry of connected devices by connection id.
#include "kx/KxLinkProbe.h"
#include "kx/KxResult.h"

#include <arv.h>

#include <atomic>
#include <condition_variable>
#include <functional>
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
    // Steady-clock nanoseconds of the camera's last answer to a probe.
    std::atomic<std::int64_t> lastAnswer{0};

    bool IsAlive() const { return link->alive.load(); }
    // Alive, and for a GigE Vision camera answering: unless the camera answered a probe within the
    // last few milliseconds, a quick probe of our own asks it (KxLinkProbe), and silence marks the
    // link lost. Called before Aravis control calls, so that none starts on a silent camera and
    // waits through Aravis's long time-outs. Call without `mutex` held.
    bool Answers();
    // Probes the camera now; silence marks the link lost. Nothing when it is not alive or cannot be
    // probed. `cancelled` ends the probe early (no verdict).
    void CheckAnswers(const std::function<bool()>& cancelled = {});
    // Whether the camera at `address` answers a probe, for link recovery before the slow open.
    ProbeResult ProbeAddress(const std::function<bool()>& cancelled) const;
    // Opens the camera afresh (connect and link recovery). Call without `mutex` held: the slow
    // connect runs unlocked, only the swap takes the lock.
    KxResult Open();
    // Takes the Aravis device out for the caller to release after unlocking (releasing a device
    // whose camera is gone waits for its heartbeat thread). Call with `mutex` held.
    ArvDevice* Detach();
    // GigE Vision: sets the largest stream packet size that reaches this computer, once per device
    // and before its first stream (a stream sizes its packets as it is created). On loopback the
    // adapter's MTU decides; elsewhere test packets find it, where the camera can send them. Call
    // with `mutex` held.
    KxResult SettlePacketSize(std::uint32_t channel);
};

// Drops a reference to an Aravis object on a thread of its own, after the ones handed over before.
// For objects whose release may talk to a camera that no longer answers (a stream's or a device's
// finaliser writes to it, through Aravis's time-outs): nobody waits for it. The releases still
// queued at exit are made then.
void ReleaseLater(gpointer object);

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
