#include "kx/KxDevice.h"

#include "kx/KxDeviceImpl.h"
#include "sys/DebugOutput.h"

#include <chrono>

namespace kx {

// ---- Device nodes -------------------------------------------------------------------------

template <typename F>
KxResult DeviceNodeBackend::Call(const std::string& name, F f)
{
    // A dead device fails at once, without waiting for the lock a reconnect may hold.
    if (!core->IsAlive())
        return {KxResult::NotConnected, name + ": device not connected"};
    std::lock_guard lock(core->mutex);
    if (!core->device || !core->IsAlive())
        return {KxResult::NotConnected, name + ": device not connected"};
    GError* error = nullptr;
    KxResult r = f(core->device, &error);
    if (error)
        return FromError(error, name, core->link.get());
    return r;
}

template <typename F>
KxResult DeviceNodeBackend::Write(const std::string& name, F f)
{
    KxResult r = Call(name, f);
    if (r.IsOK() && onWritten)
        onWritten(name);
    return r;
}

ArvGcFeatureNode* DeviceNodeBackend::FeatureNode(const std::string& name)
{
    if (!core->device)
        return nullptr;
    ArvGcNode* node = arv_device_get_feature(core->device, name.c_str());
    return node && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

namespace {

ArvGcEnumeration* EnumNode(ArvDevice* device, const std::string& name, GError** error)
{
    ArvGcNode* node = arv_device_get_feature(device, name.c_str());
    if (node && ARV_IS_GC_ENUMERATION(node))
        return ARV_GC_ENUMERATION(node);
    g_set_error(error, ARV_DEVICE_ERROR, node ? ARV_DEVICE_ERROR_WRONG_FEATURE : ARV_DEVICE_ERROR_FEATURE_NOT_FOUND,
                "not an enumeration");
    return nullptr;
}

} // namespace

KxResult DeviceNodeBackend::GetInteger(const std::string& name, std::int64_t& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_integer_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetInteger(const std::string& name, std::int64_t value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_integer_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetIntegerBounds(const std::string& name, std::int64_t& min, std::int64_t& max)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        gint64 lo = 0, hi = 0;
        arv_device_get_integer_feature_bounds(d, name.c_str(), &lo, &hi, e);
        min = lo;
        max = hi;
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetFloat(const std::string& name, double& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_float_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetFloat(const std::string& name, double value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_float_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetFloatBounds(const std::string& name, double& min, double& max)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        arv_device_get_float_feature_bounds(d, name.c_str(), &min, &max, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnum(const std::string& name, std::int64_t& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            value = arv_gc_enumeration_get_int_value(node, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnumText(const std::string& name, std::string& text)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e)) {
            const char* t = arv_gc_enumeration_get_string_value(node, e);
            text = t ? t : "";
        }
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetEnum(const std::string& name, std::int64_t value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            arv_gc_enumeration_set_int_value(node, value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetEnumText(const std::string& name, const std::string& text)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            arv_gc_enumeration_set_string_value(node, text.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnumEntries(const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        entries.clear();
        ArvGcEnumeration* node = EnumNode(d, name, e);
        if (!node)
            return KxResult::OK();
        for (const GSList* i = arv_gc_enumeration_get_entries(node); i; i = i->next) {
            auto* entry = ARV_GC_FEATURE_NODE(i->data);
            GError* local = nullptr;
            const bool available = arv_gc_feature_node_is_available(entry, &local) &&
                                   arv_gc_feature_node_is_implemented(entry, &local);
            if (local) {
                g_clear_error(&local);
                continue;
            }
            if (!available)
                continue;
            const std::int64_t v = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &local);
            if (local) {
                g_clear_error(&local);
                continue;
            }
            entries.emplace_back(arv_gc_feature_node_get_name(entry), v);
        }
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetBoolean(const std::string& name, bool& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_boolean_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetBoolean(const std::string& name, bool value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_boolean_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetString(const std::string& name, std::string& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        const char* t = arv_device_get_string_feature_value(d, name.c_str(), e);
        value = t ? t : ""; // copied at once: Aravis reuses the text
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetString(const std::string& name, const std::string& value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_string_feature_value(d, name.c_str(), value.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::Execute(const std::string& name)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_execute_command(d, name.c_str(), e);
        return KxResult::OK();
    });
}

bool DeviceNodeBackend::IsReadable(const std::string& name)
{
    bool readable = false;
    Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            GError* local = nullptr;
            const bool available = arv_gc_feature_node_is_available(node, &local);
            g_clear_error(&local);
            const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(node);
            readable = available && (mode == ARV_GC_ACCESS_MODE_RO || mode == ARV_GC_ACCESS_MODE_RW);
        }
        return KxResult::OK();
    });
    return readable;
}

bool DeviceNodeBackend::IsWritable(const std::string& name)
{
    bool writable = false;
    Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            GError* local = nullptr;
            const bool available = arv_gc_feature_node_is_available(node, &local);
            g_clear_error(&local);
            const bool locked = arv_gc_feature_node_is_locked(node, &local);
            g_clear_error(&local);
            const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(node);
            writable = available && !locked && (mode == ARV_GC_ACCESS_MODE_WO || mode == ARV_GC_ACCESS_MODE_RW);
        }
        return KxResult::OK();
    });
    return writable;
}

std::string DeviceNodeBackend::GetDisplayName(const std::string& name)
{
    std::string text = name;
    Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name))
            if (const char* t = arv_gc_feature_node_get_display_name(node))
                text = t;
        return KxResult::OK();
    });
    return text;
}

std::string DeviceNodeBackend::GetToolTip(const std::string& name)
{
    std::string text;
    Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            const char* t = arv_gc_feature_node_get_tooltip(node);
            if (!t)
                t = arv_gc_feature_node_get_description(node);
            if (t)
                text = t;
        }
        return KxResult::OK();
    });
    return text;
}

KxGenType TypeOfNode(ArvGcNode* node)
{
    if (!node)
        return KxGenType::Unknown;
    const std::string element = arv_dom_node_get_node_name(ARV_DOM_NODE(node));
    if (element == "Integer" || element == "IntReg" || element == "MaskedIntReg" || element == "IntConverter" ||
        element == "IntSwissKnife")
        return KxGenType::Integer;
    if (element == "Float" || element == "FloatReg" || element == "Converter" || element == "SwissKnife")
        return KxGenType::Float;
    if (element == "Enumeration")
        return KxGenType::Enum;
    if (element == "Boolean")
        return KxGenType::Boolean;
    if (element == "String" || element == "StringReg")
        return KxGenType::String;
    if (element == "Command")
        return KxGenType::Command;
    if (element == "Category")
        return KxGenType::Category;
    if (element == "Register" || element == "StructReg")
        return KxGenType::Register;
    return KxGenType::Unknown;
}

// ---- The device node map ---------------------------------------------------------------------

DeviceParameterArray::DeviceParameterArray(DeviceCore& core, DeviceNodeBackend& backend) : core(core), backend(backend) {}

void DeviceParameterArray::Build()
{
    std::lock_guard lock(core.mutex);
    if (!core.device)
        return;
    ArvGc* gc = arv_device_get_genicam(core.device);
    if (gc)
        Walk(gc, "Root", 0);
}

void DeviceParameterArray::Walk(ArvGc* gc, const char* category, int depth)
{
    ArvGcNode* node = arv_gc_get_node(gc, category);
    if (!node || !ARV_IS_GC_CATEGORY(node) || depth > 16)
        return;
    for (const GSList* i = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); i; i = i->next) {
        const char* name = static_cast<const char*>(i->data);
        ArvGcNode* child = arv_gc_get_node(gc, name);
        const KxGenType type = TypeOfNode(child);
        if (type == KxGenType::Category) {
            Walk(gc, name, depth + 1);
        } else if (AddNode(&backend, name, type)) {
            AddToCategory(category, name);
        }
    }
}

KxGenParameter* DeviceParameterArray::FindMissing(const std::string& name) const
{
    if (!core.IsAlive())
        return nullptr;
    KxGenType type = KxGenType::Unknown;
    {
        std::lock_guard lock(core.mutex);
        if (!core.device)
            return nullptr;
        ArvGc* gc = arv_device_get_genicam(core.device);
        type = gc ? TypeOfNode(arv_gc_get_node(gc, name.c_str())) : KxGenType::Unknown;
    }
    // A feature that no category lists is still a feature of the camera.
    return const_cast<DeviceParameterArray*>(this)->AddNode(&backend, name, type);
}

} // namespace kx

// ---- KxDevice ------------------------------------------------------------------------------

namespace {

// Features that change on the camera's side without a write of ours.
const char* const kPolledFeatures[] = {"PLC_Interrupt_FIFO0_IRQ_mask", "PlcEventQueueLutInputs", "Width", "Height",
                                       "PixelFormat"};

class PlainDevice final : public KxDevice {
public:
    explicit PlainDevice(std::unique_ptr<Impl> impl) : KxDevice(std::move(impl)) {}
};

class GevDevice final : public KxDeviceGEV {
public:
    explicit GevDevice(std::unique_ptr<Impl> impl) : KxDeviceGEV(std::move(impl)) {}
};

} // namespace

KxDevice::Impl::Impl(std::shared_ptr<kx::DeviceCore> c)
    : core(std::move(c)), backend(core), parameters(*core, backend), connectionIdText(core->connectionId)
{
    backend.SetNodeLookup([this](const std::string& name) { return parameters.Get(KxString(name)); });
    backend.onWritten = [this](const std::string& name) { Rebase(name); };

    // Our side of the link. Aravis keeps its own control time-outs and retries (it has no setter
    // for them); the values are kept for the operator and the program.
    communication.BeginCategory("Communication");
    communication.AddInteger("AnswerTimeout", 1000, 10, 60000);
    communication.AddInteger("CommandRetryCount", 5, 0, 100);
    communication.AddInteger("HeartbeatTimeout", 3000, 500, 60000);
    communication.BeginCategory("LinkRecovery");
    communication.AddBoolean("LinkRecoveryEnabled", true);
    communication.AddInteger("LinkRecoveryInterval", 1500, 100, 10000);
    communication.BeginCategory("Notifications");
    communication.AddInteger("ParameterPollInterval", 50, 10, 1000);
    communication.SetDescription("ParameterPollInterval", "Parameter poll interval",
                                 "Milliseconds between reads of the features that change on their own");
    communication.SetDescription("LinkRecoveryInterval", "Link recovery interval",
                                 "Milliseconds between attempts to reopen a camera whose link was lost");
    for (const char* name : kPolledFeatures)
        polled.emplace_back(name);
    // The heartbeat time-out is the camera's: a write goes on to its feature when it has one.
    communication.SetWriteObserver([this](const std::string& name) {
        std::int64_t value = 0;
        if (name == "HeartbeatTimeout" && communication.GetIntegerValue("HeartbeatTimeout", value).IsOK() &&
            parameters.GetInteger("GevHeartbeatTimeout"))
            parameters.SetIntegerValue("GevHeartbeatTimeout", value);
    });
}

KxDevice::Impl::~Impl()
{
    StopService();
}

void KxDevice::Impl::StartService(KxDevice* device)
{
    owner = device;
    for (const std::string& name : polled)
        if (KxGenParameter* node = parameters.Get(KxString(name)))
            polledNodes.push_back(node);
    service = std::thread([this] { ServiceLoop(); });
}

void KxDevice::Impl::StopService()
{
    {
        std::lock_guard lock(core->link->mutex);
        stopping = true;
    }
    core->link->wake.notify_all();
    if (service.joinable())
        service.join();
}

void KxDevice::Impl::NotifyLink(bool restored)
{
    std::vector<KxDeviceEventSink*> targets;
    {
        std::lock_guard lock(sinksMutex);
        targets = sinks;
    }
    for (KxDeviceEventSink* sink : targets) {
        if (restored)
            sink->OnLinkRestored(owner);
        else
            sink->OnLinkLost(owner);
    }
}

void KxDevice::Impl::ServiceLoop()
{
    using Clock = std::chrono::steady_clock;
    kx::LinkState& link = *core->link;
    Clock::time_point lastAttempt = Clock::now();
    for (;;) {
        std::int64_t pollMs = 50;
        communication.GetIntegerValue("ParameterPollInterval", pollMs);
        bool lost = false;
        {
            std::unique_lock lock(link.mutex);
            link.wake.wait_for(lock, std::chrono::milliseconds(pollMs), [&] { return stopping || link.lostPending; });
            if (stopping)
                return;
            lost = link.lostPending;
            link.lostPending = false;
        }
        if (lost) {
            sys::DebugOutput("Camera " + core->connectionId + ": link lost");
            NotifyLink(false);
            lastAttempt = Clock::now();
        }
        if (core->IsAlive()) {
            Poll();
            continue;
        }
        bool recovery = false;
        communication.GetBooleanValue("LinkRecoveryEnabled", recovery);
        std::int64_t intervalMs = 1500;
        communication.GetIntegerValue("LinkRecoveryInterval", intervalMs);
        if (!recovery || Clock::now() - lastAttempt < std::chrono::milliseconds(intervalMs))
            continue;
        lastAttempt = Clock::now();
        KxResult r = core->Open();
        if (r.IsOK()) {
            {
                std::lock_guard lock(pollMutex);
                lastValues.clear();
            }
            sys::DebugOutput("Camera " + core->connectionId + ": link restored");
            NotifyLink(true);
        }
        lastAttempt = Clock::now();
    }
}

void KxDevice::Impl::Poll()
{
    for (KxGenParameter* node : polledNodes) {
        if (!backend.HasSinks(node))
            continue;
        const std::string& name = node->Name();
        std::string value;
        if (node->GetValueText(value).IsFailure())
            continue;
        bool changed = false;
        {
            std::lock_guard lock(pollMutex);
            auto it = lastValues.find(name);
            changed = it != lastValues.end() && it->second != value;
            lastValues[name] = value;
        }
        if (changed)
            backend.Notify(node);
    }
}

void KxDevice::Impl::Rebase(const std::string& name)
{
    bool isPolled = false;
    for (const std::string& p : polled)
        isPolled |= (p == name);
    if (!isPolled)
        return;
    KxGenParameter* node = parameters.Get(KxString(name));
    std::string value;
    if (!node || node->GetValueText(value).IsFailure())
        return;
    std::lock_guard lock(pollMutex);
    lastValues[name] = value;
}

KxDevice* KxDevice::CreateAndConnect(const KxDeviceInfo* info, KxResult* result)
{
    auto fail = [&](KxResult r) -> KxDevice* {
        if (result)
            *result = r;
        return nullptr;
    };
    if (!info)
        return fail({KxResult::Failed, "No camera given"});
    if (info->GetType() != KxDeviceInfo::GEV && info->GetType() != KxDeviceInfo::U3V)
        return fail({KxResult::Failed, "Unknown kind of camera"});

    auto core = std::make_shared<kx::DeviceCore>();
    core->type = info->GetType();
    if (core->type == KxDeviceInfo::U3V) {
        const auto* u3v = dynamic_cast<const KxDeviceInfoU3V*>(info);
        core->connectionId = u3v && !u3v->GetDeviceGUID().IsEmpty() ? u3v->GetDeviceGUID().GetUnicode()
                                                                    : info->GetConnectionID().GetUnicode();
    } else {
        core->connectionId = info->GetConnectionID().GetUnicode();
        core->address = info->GetAddress().IsEmpty() ? core->connectionId : info->GetAddress().GetUnicode();
    }
    KxResult r = core->Open();
    if (r.IsFailure())
        return fail(r);

    auto impl = std::make_unique<Impl>(core);
    impl->parameters.Build();
    KxDevice* device = core->type == KxDeviceInfo::GEV ? static_cast<KxDevice*>(new GevDevice(std::move(impl)))
                                                        : new PlainDevice(std::move(impl));
    kx::RegisterDevice(core);
    device->impl->StartService(device);
    if (result)
        *result = KxResult::OK();
    return device;
}

void KxDevice::Free(KxDevice* device)
{
    delete device;
}

KxDevice::KxDevice(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

KxDevice::~KxDevice()
{
    if (!impl)
        return;
    impl->StopService();
    kx::UnregisterDevice(impl->core.get());
}

bool KxDevice::IsConnected() const
{
    return impl && impl->core->IsAlive();
}

KxGenParameterArray* KxDevice::GetParameters()
{
    return impl ? &impl->parameters : nullptr;
}

KxGenParameterArray* KxDevice::GetCommunicationParameters()
{
    return impl ? &impl->communication : nullptr;
}

KxResult KxDevice::RegisterEventSink(KxDeviceEventSink* sink)
{
    if (!impl || !sink)
        return {KxResult::Failed, "No sink"};
    std::lock_guard lock(impl->sinksMutex);
    for (KxDeviceEventSink* s : impl->sinks)
        if (s == sink)
            return KxResult::OK();
    impl->sinks.push_back(sink);
    return KxResult::OK();
}

KxResult KxDevice::UnregisterEventSink(KxDeviceEventSink* sink)
{
    if (!impl)
        return {KxResult::Failed, "No device"};
    std::lock_guard lock(impl->sinksMutex);
    for (auto it = impl->sinks.begin(); it != impl->sinks.end(); ++it) {
        if (*it == sink) {
            impl->sinks.erase(it);
            return KxResult::OK();
        }
    }
    return {KxResult::NotFound, "Sink not registered"};
}

int KxDevice::GetType() const
{
    return impl ? impl->core->type : 0;
}

const KxString& KxDevice::GetConnectionID() const
{
    static const KxString none;
    return impl ? impl->connectionIdText : none;
}

// ---- GigE Vision specifics -----------------------------------------------------------------------

namespace {

// Bootstrap registers of stream channel n: port (low 16 bits) and destination address.
constexpr std::uint64_t StreamChannelPort(std::uint32_t channel) { return 0x0D00 + 0x40ull * channel; }
constexpr std::uint64_t StreamChannelAddress(std::uint32_t channel) { return 0x0D18 + 0x40ull * channel; }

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
        return {KxResult::Failed, "Stream channel " + std::to_string(channel) + " is bound to " + kx::Ipv4ToText(scda) +
                                      ":" + std::to_string(scp & 0xFFFF) + " by the open stream"};
    if (!arv_device_write_register(core.device, StreamChannelAddress(channel), wanted, &error) ||
        !arv_device_write_register(core.device, StreamChannelPort(channel), (scp & 0xFFFF0000u) | port, &error))
        return kx::FromError(error, "Stream destination", core.link.get());
    return KxResult::OK();
}
