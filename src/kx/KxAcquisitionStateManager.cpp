#include "kx/KxAcquisitionStateManager.h"

#include "kx/KxDevice.h"

#include <atomic>
#include <mutex>
#include <vector>

struct KxAcquisitionStateManager::Impl {
    KxDevice* device = nullptr;
    KxStream* stream = nullptr;
    std::uint32_t source = 0;
    std::atomic<int> state{0};
    // Guards `sinks`.
    std::mutex sinksMutex;
    std::vector<KxAcquisitionStateEventSink*> sinks;
};

KxAcquisitionStateManager::KxAcquisitionStateManager(KxDevice* device, KxStream* stream, std::uint32_t source)
    : impl(std::make_unique<Impl>())
{
    impl->device = device;
    impl->stream = stream;
    impl->source = source;
}

KxAcquisitionStateManager::~KxAcquisitionStateManager() = default;

namespace {

template<typename ImplT> void Notify(KxAcquisitionStateManager* manager, ImplT& impl, int state)
{
    std::vector<KxAcquisitionStateEventSink*> targets;
    {
        std::lock_guard lock(impl.sinksMutex);
        targets = impl.sinks;
    }
    for (KxAcquisitionStateEventSink* sink : targets)
        sink->OnAcquisitionStateNotify(manager, state, impl.source, 0);
}

} // namespace

KxResult KxAcquisitionStateManager::Start()
{
    if (!impl->device || !impl->device->IsConnected())
        return {KxResult::NotConnected, "Device not connected"};
    KxGenParameterArray* parameters = impl->device->GetParameters();
    // A camera with several sources starts the selected one.
    if (parameters->GetEnum("SourceSelector"))
        parameters->SetEnumValue("SourceSelector", std::int64_t(impl->source)).Ignore();
    KxResult r = parameters->ExecuteCommand("AcquisitionStart");
    if (r.IsFailure())
        return r;
    if (impl->state.exchange(1) != 1)
        Notify(this, *impl, 1);
    return r;
}

KxResult KxAcquisitionStateManager::Stop()
{
    KxResult r = impl->device && impl->device->GetParameters()
        ? impl->device->GetParameters()->ExecuteCommand("AcquisitionStop")
        : KxResult(KxResult::NotConnected, "No device");
    // The camera is idle as far as the program is concerned, even when the command could not reach it.
    if (impl->state.exchange(0) != 0)
        Notify(this, *impl, 0);
    return r;
}

bool KxAcquisitionStateManager::IsAcquiring() const
{
    return impl->state == 1;
}

std::uint32_t KxAcquisitionStateManager::GetSource() const
{
    return impl->source;
}

KxResult KxAcquisitionStateManager::RegisterEventSink(KxAcquisitionStateEventSink* sink)
{
    if (!sink)
        return {KxResult::Failed, "No sink"};
    std::lock_guard lock(impl->sinksMutex);
    for (auto* s : impl->sinks)
        if (s == sink)
            return KxResult::OK();
    impl->sinks.push_back(sink);
    return KxResult::OK();
}

KxResult KxAcquisitionStateManager::UnregisterEventSink(KxAcquisitionStateEventSink* sink)
{
    std::lock_guard lock(impl->sinksMutex);
    for (auto it = impl->sinks.begin(); it != impl->sinks.end(); ++it)
        if (*it == sink) {
            impl->sinks.erase(it);
            return KxResult::OK();
        }
    return {KxResult::NotFound, "Sink not registered"};
}
