#include "kx/KxDevice.h"

#include "kx/KxDeviceGEV.h"
#include "kx/KxDeviceImpl.h"
#include "kx/KxDeviceInfoU3V.h"

namespace {

class PlainDevice final : public KxDevice {
public:
    explicit PlainDevice(std::unique_ptr<Impl> impl) : KxDevice(std::move(impl)) { }
};

class GevDevice final : public KxDeviceGEV {
public:
    explicit GevDevice(std::unique_ptr<Impl> impl) : KxDeviceGEV(std::move(impl)) { }
};

} // namespace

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

KxDevice::KxDevice(std::unique_ptr<Impl> impl) : impl(std::move(impl))
{
}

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
