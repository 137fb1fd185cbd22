#include "kx/KxAravis.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

namespace kx {

void LinkState::MarkLost()
{
    // Only the transition from alive reports a loss.
    if (!alive.exchange(false))
        return;
    {
        std::lock_guard lock(mutex);
        lostPending = true;
    }
    wake.notify_all();
}

namespace {

void OnControlLost(ArvDevice*, gpointer data)
{
    // Aravis's heartbeat thread: mark the device dead at once, the service thread does the rest.
    static_cast<std::shared_ptr<LinkState>*>(data)->get()->MarkLost();
}

void FreeLinkRef(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<LinkState>*>(data);
}

} // namespace

namespace {

// The thread of ReleaseLater: started with the first release, drained and joined at exit.
class Releaser {
public:
    ~Releaser()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
    void Add(gpointer object)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(object);
            if (!thread.joinable())
                thread = std::thread([this] { Run(); });
        }
        wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            gpointer object = queue.front();
            queue.pop_front();
            lock.unlock();
            g_object_unref(object);
            lock.lock();
        }
    }

    // Guards `queue` and `stopping`.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<gpointer> queue;
    bool stopping = false;
    std::thread thread;
};

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long an answer to a probe vouches for the camera: calls in a burst share one probe.
constexpr std::int64_t kAnswerFreshNs = 15'000'000;

} // namespace

void ReleaseLater(gpointer object)
{
    static Releaser releaser;
    if (object)
        releaser.Add(object);
}

DeviceCore::~DeviceCore()
{
    // A camera that no longer answers would hold the release in Aravis's time-outs (the device
    // leaves control with a write): it goes to the releasing thread.
    const bool answers = Answers();
    std::lock_guard lock(mutex);
    if (ArvDevice* old = Detach()) {
        if (answers)
            g_object_unref(old);
        else
            ReleaseLater(old);
    }
}

bool DeviceCore::Answers()
{
    if (!IsAlive())
        return false;
    if (type != 0 || interfaceAddress.empty() || NowNs() - lastAnswer.load() < kAnswerFreshNs)
        return true;
    CheckAnswers();
    return IsAlive();
}

void DeviceCore::CheckAnswers(const std::function<bool()>& cancelled)
{
    if (!IsAlive() || type != 0 || interfaceAddress.empty())
        return;
    switch (ProbeCamera(interfaceAddress, address, {}, cancelled)) {
    case ProbeResult::Answered: lastAnswer = NowNs(); break;
    case ProbeResult::Silent: link->MarkLost(); break;
    case ProbeResult::Cancelled: break;
    }
}

ProbeResult DeviceCore::ProbeAddress(const std::function<bool()>& cancelled) const
{
    if (type != 0)
        return ProbeResult::Answered; // nothing to probe with: the open tells
    const std::string local = InterfaceFor(address);
    if (local.empty())
        return ProbeResult::Answered;
    return ProbeCamera(local, address, {}, cancelled);
}

KxResult DeviceCore::Open()
{
    // The device being replaced belongs to a camera that stopped answering.
    {
        std::lock_guard lock(mutex);
        ReleaseLater(Detach());
    }
    GError* error = nullptr;
    ArvDevice* opened = nullptr;
    std::string localUsed;
    if (type == 0) {
        // Open by address through the adapter that reaches it: opening a loopback camera by its
        // id can pick the wrong network card.
        const std::string local = InterfaceFor(address);
        if (!local.empty()) {
            GInetAddress* localAddress = g_inet_address_new_from_string(local.c_str());
            GInetAddress* deviceAddress = g_inet_address_new_from_string(address.c_str());
            if (localAddress && deviceAddress)
                opened = arv_gv_device_new(localAddress, deviceAddress, &error);
            if (localAddress)
                g_object_unref(localAddress);
            if (deviceAddress)
                g_object_unref(deviceAddress);
            localUsed = local;
        } else {
            opened = arv_open_device(address.c_str(), &error);
        }
    } else {
        opened = arv_open_device(connectionId.c_str(), &error);
    }
    if (!opened)
        return FromError(error, "Cannot open " + connectionId);
    if (error)
        g_clear_error(&error);

    // Bad writes fail instead of being sent; every read goes to the camera (polling relies on it).
    arv_device_set_range_check_policy(opened, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_device_set_access_check_policy(opened, ARV_ACCESS_CHECK_POLICY_ENABLE);
    arv_device_set_register_cache_policy(opened, ARV_REGISTER_CACHE_POLICY_DISABLE);
    // The packet size is settled once per device, before its first stream (SettlePacketSize), not
    // searched again inside each stream's creation.
    if (ARV_IS_GV_DEVICE(opened))
        arv_gv_device_set_packet_size_adjustment(ARV_GV_DEVICE(opened), ARV_GV_PACKET_SIZE_ADJUSTMENT_NEVER);
    std::unique_lock lock(mutex);
    ArvDevice* old = Detach();
    device = opened;
    if (interfaceAddress != localUsed) // read without the lock by Answers: written only when it changes
        interfaceAddress = localUsed;
    packetSizeSettled = false;
    controlLostHandler = g_signal_connect_data(device, "control-lost", G_CALLBACK(OnControlLost),
        new std::shared_ptr<LinkState>(link), FreeLinkRef, GConnectFlags(0));
    {
        std::lock_guard lock(link->mutex);
        link->lostPending = false;
    }
    lastAnswer = NowNs();
    link->alive = true;
    lock.unlock();
    ReleaseLater(old);
    return KxResult::OK();
}

ArvDevice* DeviceCore::Detach()
{
    link->alive = false;
    if (!device)
        return nullptr;
    if (controlLostHandler)
        g_signal_handler_disconnect(device, controlLostHandler);
    controlLostHandler = 0;
    ArvDevice* old = device;
    device = nullptr;
    return old;
}

KxResult FromError(GError* error, const std::string& what, LinkState* link)
{
    if (!error)
        return {KxResult::Failed, what};
    int code = KxResult::Failed;
    if (error->domain == ARV_GC_ERROR) {
        switch (error->code) {
        case ARV_GC_ERROR_OUT_OF_RANGE:
        case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND: code = KxResult::OutOfRange; break;
        case ARV_GC_ERROR_READ_ONLY: code = KxResult::AccessDenied; break;
        case ARV_GC_ERROR_NODE_NOT_FOUND: code = KxResult::NotFound; break;
        default: break;
        }
    } else if (error->domain == ARV_DEVICE_ERROR) {
        switch (error->code) {
        case ARV_DEVICE_ERROR_WRONG_FEATURE: code = KxResult::WrongType; break;
        case ARV_DEVICE_ERROR_FEATURE_NOT_FOUND:
        case ARV_DEVICE_ERROR_NOT_FOUND: code = KxResult::NotFound; break;
        case ARV_DEVICE_ERROR_TIMEOUT: code = KxResult::Timeout; break;
        case ARV_DEVICE_ERROR_NOT_CONNECTED: code = KxResult::NotConnected; break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT:
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED:
        case ARV_DEVICE_ERROR_NOT_CONTROLLER: code = KxResult::AccessDenied; break;
        default: break;
        }
    }
    std::string text = what.empty() ? std::string(error->message) : what + ": " + error->message;
    g_error_free(error);
    // The camera did not answer through all of Aravis's retries: treat the link as lost now rather
    // than letting every later call wait for its own time-out.
    if (code == KxResult::Timeout && link)
        link->MarkLost();
    return {code, std::move(text)};
}

namespace {

// Guards `registry`.
std::mutex registryMutex;
std::map<std::string, std::weak_ptr<DeviceCore>> registry;

} // namespace

void RegisterDevice(const std::shared_ptr<DeviceCore>& core)
{
    std::lock_guard lock(registryMutex);
    registry[core->connectionId] = core;
}

void UnregisterDevice(const DeviceCore* core)
{
    std::lock_guard lock(registryMutex);
    auto it = registry.find(core->connectionId);
    if (it != registry.end()) {
        auto current = it->second.lock();
        if (!current || current.get() == core)
            registry.erase(it);
    }
}

std::shared_ptr<DeviceCore> FindDevice(const std::string& connectionId)
{
    std::lock_guard lock(registryMutex);
    auto it = registry.find(connectionId);
    return it == registry.end() ? nullptr : it->second.lock();
}

bool TextToIpv4(const std::string& text, std::uint32_t& hostOrder)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    hostOrder = ntohl(a.s_addr);
    return true;
}

std::string Ipv4ToText(std::uint32_t hostOrder)
{
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

bool SameSubnet(const std::string& a, const std::string& b, const std::string& netmask)
{
    std::uint32_t x = 0, y = 0, m = 0;
    if (!TextToIpv4(a, x) || !TextToIpv4(b, y) || !TextToIpv4(netmask, m))
        return false;
    return (x & m) == (y & m);
}

std::vector<AdapterInfo> ListAdapters()
{
    std::vector<AdapterInfo> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        AdapterInfo info;
        info.name = i->ifa_name;
        info.address = Ipv4ToText(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
        info.netmask = i->ifa_netmask
            ? Ipv4ToText(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr))
            : "255.255.255.255";
        info.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        adapters.push_back(std::move(info));
    }
    freeifaddrs(list);
    return adapters;
}

std::optional<AdapterInfo> AdapterFor(const std::string& address)
{
    for (AdapterInfo& a : ListAdapters())
        if (SameSubnet(a.address, address, a.netmask))
            return std::move(a);
    return std::nullopt;
}

std::string InterfaceFor(const std::string& address)
{
    const std::optional<AdapterInfo> adapter = AdapterFor(address);
    return adapter ? adapter->address : std::string();
}

unsigned AdapterMtu(const std::string& name)
{
    ifreq request{};
    if (name.empty() || name.size() >= sizeof request.ifr_name)
        return 0;
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int status = ::ioctl(fd, SIOCGIFMTU, &request);
    ::close(fd);
    return status == 0 && request.ifr_mtu > 0 ? unsigned(request.ifr_mtu) : 0;
}

} // namespace kx
