#include "kx/KxDeviceImpl.h"

#include "kx/KxOptionalFeatures.h"
#include "sys/DebugOutput.h"

#include <chrono>

namespace {

// Features that change on the camera's side without a write of ours.
const char* const kPolledFeatures[] = {
    "PLC_Interrupt_FIFO0_IRQ_mask", "PlcEventQueueLutInputs", "Width", "Height", "PixelFormat"};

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
            parameters.SetIntegerValue("GevHeartbeatTimeout", value).Ignore();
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
        const std::int64_t pollMs = kx::ReadInteger(communication, "ParameterPollInterval").value_or(50);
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
        const bool recovery = kx::ReadBoolean(communication, "LinkRecoveryEnabled").value_or(false);
        const std::int64_t intervalMs = kx::ReadInteger(communication, "LinkRecoveryInterval").value_or(1500);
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
