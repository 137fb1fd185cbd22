#include "kx/KxDeviceImpl.h"

#include "kx/KxEventDescription.h"
#include "kx/KxOptionalFeatures.h"
#include "sys/DebugOutput.h"

#include <algorithm>
#include <chrono>
#include <limits>

// Three roads tell a sink that a feature changed:
// - a write through our node map notifies at once, on the writer's thread (KxGenParameter::Written);
// - camera events on the message channel serve every feature that the camera's description puts on
//   an event port: on cameras that send events, the trigger counters "PLC_Interrupt_FIFO0_IRQ_mask"
//   and "PlcEventQueueLutInputs". One notification per event, on the channel's event thread, with
//   the event's value in the store the node map reads those features from;
// - polling on the service thread serves the features below that sit in registers: image size and
//   pixel format always, the trigger counters of cameras without a message channel. Every
//   "ParameterPollInterval" ms while a trigger counter is polled (several changes between two reads
//   show as one), every "LinkCheckInterval" ms otherwise.
// Whatever else happens, every round of the service thread (at least once per "LinkCheckInterval")
// starts with a probe of our own (KxLinkProbe: one register read, answered or not within 600 ms,
// without the device lock): silence marks the link lost, well before Aravis's heartbeat gives up
// after 5 s. While the link is lost, the same probe tells when the camera answers again, and only
// then is the device opened anew: a stop never waits for Aravis's open on a silent address.

namespace {

// Features that change on the camera's side without a write of ours.
struct PolledFeature {
    const char* name;
    bool triggerCounter; // changes with every trigger event: worth the fast poll
};
const PolledFeature kPolledFeatures[] = {{"PLC_Interrupt_FIFO0_IRQ_mask", true}, {"PlcEventQueueLutInputs", true},
    {"Width", false}, {"Height", false}, {"PixelFormat", false}};

// A register every GigE Vision and USB3 Vision camera answers: the version of its bootstrap map.
constexpr std::uint32_t kVersionRegister = 0x0000;

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "none" : text;
}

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
    communication.AddInteger("LinkCheckInterval", 1000, 100, 10000);
    communication.SetDescription("LinkCheckInterval", "Link check interval",
        "Longest time in milliseconds between two reads that tell the camera still answers; image size and "
        "pixel format are polled at this pace while no trigger counter needs the fast poll");
    for (const PolledFeature& feature : kPolledFeatures)
        polled.emplace_back(feature.name);

    // The message channel and what it saw (packets dropped there are counted, never read further).
    channel = std::make_unique<kx::MessageChannel>([this](const kx::gvcp::Event& e) { return DeliverEvent(e); });
    communication.BeginCategory("MessageChannel");
    communication.AddInteger("MessageChannelTimeout", 200, 10, 10000);
    communication.SetDescription("MessageChannelTimeout", "Message channel time-out",
        "Milliseconds the camera waits for the acknowledgement of an event before it sends it again");
    communication.AddInteger("MessageChannelRetryCount", 3, 0, 100);
    const auto statistic = [this](const char* name, std::function<std::int64_t()> source) {
        communication.AddInteger(name, 0, 0, std::numeric_limits<std::int64_t>::max());
        communication.SetAccess(name, true, false);
        communication.SetIntegerSource(name, std::move(source));
    };
    const kx::MessageChannelCounters& seen = channel->Counters();
    statistic("MessageChannelPort", [this] { return std::int64_t(channel->Port()); });
    statistic("EventsReceived", [&seen] { return std::int64_t(seen.events.load()); });
    statistic("EventRetriesDropped", [&seen] { return std::int64_t(seen.retries.load()); });
    statistic("EventPacketsMalformed", [&seen] { return std::int64_t(seen.malformed.load()); });
    statistic("EventPacketsForeign", [&seen] { return std::int64_t(seen.foreign.load()); });
    statistic("EventsUnknown", [&seen] { return std::int64_t(seen.unknown.load()); });
    statistic("EventsDeferred", [&seen] { return std::int64_t(seen.deferred.load()); });
    // The heartbeat time-out is the camera's: a write goes on to its feature when it has one.
    communication.SetWriteObserver([this](const std::string& name) {
        std::int64_t value = 0;
        if (name == "HeartbeatTimeout" && communication.GetIntegerValue("HeartbeatTimeout", value).IsOK() &&
            parameters.GetInteger("GevHeartbeatTimeout"))
            parameters.SetIntegerValue("GevHeartbeatTimeout", value).Ignore();
        // A new pace applies at once, not after the wait in progress.
        if (name == "ParameterPollInterval" || name == "LinkCheckInterval") {
            {
                std::lock_guard lock(core->link->mutex);
                rescheduled = true;
            }
            core->link->wake.notify_all();
        }
    });
}

KxDevice::Impl::~Impl()
{
    StopService();
}

void KxDevice::Impl::StartService(KxDevice* device)
{
    owner = device;
    {
        std::vector<kx::EventField> fields;
        std::lock_guard lock(core->mutex);
        if (core->device)
            fields = kx::ReadEventFields(arv_device_get_genicam(core->device));
        events = std::make_shared<kx::EventStore>(std::move(fields));
    }
    backend.SetEventStore(events);
    for (const kx::EventField& field : events->Fields())
        eventNodes[field.feature] = parameters.Get(KxString(field.feature));
    // A feature on an event port changes only by its events: polling it would read nothing new.
    std::vector<std::string> polledNames;
    for (const PolledFeature& feature : kPolledFeatures) {
        if (events->Serves(feature.name))
            continue;
        if (KxGenParameter* node = parameters.Get(KxString(feature.name))) {
            polledNodes.push_back(node);
            polledNames.push_back(feature.name);
            pollFast |= feature.triggerCounter;
        }
    }
    sys::DebugOutput("Camera " + core->connectionId + ": polled while they have sinks, every " +
        (pollFast ? "\"ParameterPollInterval\"" : "\"LinkCheckInterval\"") + " ms: " + Join(polledNames));
    OpenEvents();
    service = std::thread([this] { ServiceLoop(); });
}

void KxDevice::Impl::StopService()
{
    stopRequested = true;
    {
        std::lock_guard lock(core->link->mutex);
        stopping = true;
    }
    core->link->wake.notify_all();
    if (service.joinable())
        service.join();
    // Before the control channel goes: the camera is told to stop sending events, if it answers.
    const kx::RegisterAccess registers = Registers();
    channel->Close(core->Answers() ? &registers : nullptr);
}

kx::RegisterAccess KxDevice::Impl::Registers() const
{
    // Each access on its own under the device lock; a time-out marks the link lost.
    std::shared_ptr<kx::DeviceCore> c = core;
    kx::RegisterAccess access;
    access.read = [c](std::uint32_t address, std::uint32_t& value) {
        if (!c->Answers())
            return false;
        std::lock_guard lock(c->mutex);
        GError* error = nullptr;
        guint32 v = 0;
        if (!c->device || !arv_device_read_register(c->device, address, &v, &error)) {
            kx::FromError(error, "", c->link.get()).Ignore();
            return false;
        }
        value = v;
        return true;
    };
    access.write = [c](std::uint32_t address, std::uint32_t value) {
        if (!c->Answers())
            return false;
        std::lock_guard lock(c->mutex);
        GError* error = nullptr;
        if (!c->device || !arv_device_write_register(c->device, address, value, &error)) {
            kx::FromError(error, "", c->link.get()).Ignore();
            return false;
        }
        return true;
    };
    return access;
}

namespace {

std::string AddressText(GSocketAddress* address)
{
    std::string text;
    if (address && G_IS_INET_SOCKET_ADDRESS(address)) {
        gchar* s = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
        text = s ? s : "";
        g_free(s);
    }
    return text;
}

} // namespace

void KxDevice::Impl::OpenEvents()
{
    events->Clear();
    if (events->Empty())
        return; // nothing for events to serve: no channel
    std::vector<std::string> served;
    for (const kx::EventField& field : events->Fields())
        served.push_back(field.feature);
    const std::string camera = "Camera " + core->connectionId;
    std::string local, remote;
    {
        std::lock_guard lock(core->mutex);
        if (core->device && ARV_IS_GV_DEVICE(core->device)) {
            local = AddressText(arv_gv_device_get_interface_address(ARV_GV_DEVICE(core->device)));
            remote = AddressText(arv_gv_device_get_device_address(ARV_GV_DEVICE(core->device)));
        }
    }
    if (local.empty() || remote.empty()) {
        sys::DebugOutput(camera + ": no GigE Vision message channel; not served: " + Join(served));
        return;
    }
    std::int64_t timeout = 200, retries = 3;
    communication.GetIntegerValue("MessageChannelTimeout", timeout).Ignore();
    communication.GetIntegerValue("MessageChannelRetryCount", retries).Ignore();
    kx::MessageChannel::Settings settings;
    settings.timeoutMs = std::uint32_t(timeout);
    settings.retryCount = std::uint32_t(retries);
    const KxResult r = channel->Open(Registers(), local, remote, settings);
    if (r.IsOK())
        sys::DebugOutput(camera + ": events on the message channel (port " + std::to_string(channel->Port()) +
            ") serve: " + Join(served));
    else
        sys::DebugOutput(camera + ": no camera events (" + r.GetCodeString().GetUnicode() +
            "); polling goes on, and these features are not served: " + Join(served));
}

bool KxDevice::Impl::DeliverEvent(const kx::gvcp::Event& event)
{
    const std::vector<std::string>& features = events->FeaturesOf(event.id);
    if (features.empty())
        return false;
    events->Store(event);
    for (const std::string& name : features)
        if (auto it = eventNodes.find(name); it != eventNodes.end() && it->second)
            backend.Notify(it->second);
    return true;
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
    // While the link is lost, the camera's address is probed at this pace (one small read on a socket
    // of ours); the slow open is tried only once it answers, at most every "LinkRecoveryInterval".
    constexpr auto kRecoveryProbePace = std::chrono::milliseconds(250);
    kx::LinkState& link = *core->link;
    const auto cancelled = [this] { return stopRequested.load(); };
    Clock::time_point lastAttempt = Clock::now();
    Clock::time_point lastProbe = Clock::now();
    Clock::time_point lastCheck = Clock::now();
    for (;;) {
        const std::int64_t pollMs = kx::ReadInteger(communication, "ParameterPollInterval").value_or(50);
        const std::int64_t checkMs = kx::ReadInteger(communication, "LinkCheckInterval").value_or(1000);
        // A lost link is retried at the fast pace, so that the recovery interval holds.
        const std::int64_t waitMs = pollFast || !core->IsAlive() ? std::min(pollMs, checkMs) : checkMs;
        bool lost = false;
        {
            std::unique_lock lock(link.mutex);
            link.wake.wait_for(
                lock, std::chrono::milliseconds(waitMs), [&] { return stopping || link.lostPending || rescheduled; });
            if (stopping)
                return;
            rescheduled = false;
            lost = link.lostPending;
            link.lostPending = false;
        }
        if (lost) {
            // The camera is gone: nothing to tell it, the channel just closes.
            channel->Close(nullptr);
            sys::DebugOutput("Camera " + core->connectionId + ": link lost");
            NotifyLink(false);
            // No open tried yet: the first comes as soon as the camera answers a probe.
            lastAttempt = {};
            lastProbe = Clock::now();
        }
        if (core->IsAlive()) {
            // Every round starts with the liveness probe, without the device lock: a silent camera
            // is marked lost here (reported on the next round), and no poll starts on it to hold
            // the device lock through Aravis's time-outs.
            core->CheckAnswers(cancelled);
            if (!core->IsAlive())
                continue;
            const bool answered = Poll();
            if (Clock::now() - lastCheck >= std::chrono::milliseconds(checkMs)) {
                lastCheck = Clock::now();
                CheckLink(answered);
            }
            continue;
        }
        const bool recovery = kx::ReadBoolean(communication, "LinkRecoveryEnabled").value_or(false);
        const std::int64_t intervalMs = kx::ReadInteger(communication, "LinkRecoveryInterval").value_or(1500);
        if (!recovery || Clock::now() - lastProbe < kRecoveryProbePace)
            continue;
        lastProbe = Clock::now();
        // Opening waits through Aravis's time-outs on a silent address: first a probe, which a
        // stop interrupts at once.
        if (core->ProbeAddress(cancelled) != kx::ProbeResult::Answered ||
            Clock::now() - lastAttempt < std::chrono::milliseconds(intervalMs))
            continue;
        lastAttempt = Clock::now();
        KxResult r = core->Open();
        if (r.IsOK()) {
            {
                std::lock_guard lock(pollMutex);
                lastValues.clear();
            }
            // The message channel comes back with the control channel, before anyone hears of it.
            OpenEvents();
            sys::DebugOutput("Camera " + core->connectionId + ": link restored");
            NotifyLink(true);
        }
        lastAttempt = lastProbe = Clock::now();
        lastCheck = Clock::now();
    }
}

bool KxDevice::Impl::Poll()
{
    bool answered = false;
    for (KxGenParameter* node : polledNodes) {
        if (!backend.HasSinks(node))
            continue;
        const std::string& name = node->Name();
        std::string value;
        if (node->GetValueText(value).IsFailure())
            continue;
        answered = true;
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
    return answered;
}

void KxDevice::Impl::CheckLink(bool answered)
{
    const kx::RegisterAccess registers = Registers();
    if (channel->IsOpen()) {
        // The camera's port register: it answers, and it still sends its events to us.
        const std::optional<bool> programmed = channel->StillProgrammed(registers);
        if (!programmed || *programmed)
            return;
        const std::string camera = "Camera " + core->connectionId;
        sys::DebugOutput(camera + ": the camera dropped its message channel; programming it again");
        const KxResult r = channel->Reprogram(registers);
        if (r.IsFailure()) {
            sys::DebugOutput(camera + ": no more camera events (" + r.GetCodeString().GetUnicode() + ")");
            channel->Close(&registers);
        }
        return;
    }
    std::uint32_t version = 0;
    if (!answered)
        registers.read(kVersionRegister, version);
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
