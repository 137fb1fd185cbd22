// Temporary: operations of the camera layer that are not implemented yet fail.
#include "kx/KxAcquisitionStateManager.h"
#include "kx/KxDevice.h"
#include "kx/KxPipeline.h"
#include "kx/KxStream.h"
#include "kx/KxSystem.h"
#include "kx/KxWnd.h"

#include <QWidget>

namespace {
KxResult NotYet() { return {KxResult::Failed, "Not implemented"}; }
} // namespace

struct KxPipeline::Impl {};
KxPipeline::KxPipeline(KxStream*) {}
KxPipeline::KxPipeline() = default;
KxPipeline::~KxPipeline() = default;
KxResult KxPipeline::SetBufferSize(std::uint32_t) { return NotYet(); }
KxResult KxPipeline::SetBufferCount(std::uint32_t) { return NotYet(); }
std::uint32_t KxPipeline::GetBufferSize() const { return 0; }
std::uint32_t KxPipeline::GetBufferCount() const { return 0; }
KxResult KxPipeline::Start() { return NotYet(); }
KxResult KxPipeline::Stop() { return NotYet(); }
bool KxPipeline::IsStarted() const { return false; }
KxResult KxPipeline::Reset() { return NotYet(); }
KxResult KxPipeline::RetrieveNextBuffer(KxBuffer**, std::uint32_t, KxResult*) { return NotYet(); }
KxResult KxPipeline::ReleaseBuffer(KxBuffer*) { return NotYet(); }

struct KxDevice::Impl {};
KxDevice* KxDevice::CreateAndConnect(const KxDeviceInfo*, KxResult* result)
{
    if (result)
        *result = NotYet();
    return nullptr;
}
void KxDevice::Free(KxDevice* device) { delete device; }
KxDevice::KxDevice(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
KxDevice::~KxDevice() = default;
bool KxDevice::IsConnected() const { return false; }
KxGenParameterArray* KxDevice::GetParameters() { return nullptr; }
KxGenParameterArray* KxDevice::GetCommunicationParameters() { return nullptr; }
KxResult KxDevice::RegisterEventSink(KxDeviceEventSink*) { return NotYet(); }
KxResult KxDevice::UnregisterEventSink(KxDeviceEventSink*) { return NotYet(); }
int KxDevice::GetType() const { return 0; }
const KxString& KxDevice::GetConnectionID() const
{
    static const KxString empty;
    return empty;
}
KxResult KxDeviceGEV::NegotiatePacketSize(std::uint32_t, std::uint32_t) { return NotYet(); }
KxResult KxDeviceGEV::SetStreamDestination(const KxString&, std::uint16_t, std::uint32_t) { return NotYet(); }

struct KxStream::Impl {};
KxStream* KxStream::CreateAndOpen(const KxString&, KxResult* result)
{
    if (result)
        *result = NotYet();
    return nullptr;
}
void KxStream::Free(KxStream* stream) { delete stream; }
KxStream::KxStream(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
KxStream::~KxStream() = default;
bool KxStream::IsOpen() const { return false; }
KxResult KxStream::Close() { return NotYet(); }
KxResult KxStream::AbortQueuedBuffers() { return NotYet(); }
KxGenParameterArray* KxStream::GetParameters() { return nullptr; }
KxString KxStreamGEV::GetLocalIPAddress() const { return {}; }
std::uint16_t KxStreamGEV::GetLocalPort() const { return 0; }

KxNetworkAdapter::KxNetworkAdapter(KxString name, KxString address, KxString netmask)
    : name(std::move(name)), address(std::move(address)), netmask(std::move(netmask))
{
}
bool KxNetworkAdapter::IsVarnelDriverInstalled() const { return false; }
KxString KxNetworkAdapter::GetVarnelDriverVersion() const { return {}; }
KxInterface::KxInterface(Kind kind, KxString name, std::unique_ptr<KxNetworkAdapter> adapter)
    : kind(kind), name(std::move(name)), adapter(std::move(adapter))
{
}
void KxInterface::AddDevice(std::unique_ptr<KxDeviceInfo> info) { devices.push_back(std::move(info)); }
const KxDeviceInfo* KxInterface::GetDeviceInfo(std::uint32_t index) const
{
    return index < devices.size() ? devices[index].get() : nullptr;
}
KxSystem::KxSystem() = default;
KxSystem::~KxSystem() = default;
KxResult KxSystem::Find() { return NotYet(); }
std::uint32_t KxSystem::GetInterfaceCount() const { return std::uint32_t(interfaces.size()); }
const KxInterface* KxSystem::GetInterface(std::uint32_t index) const
{
    return index < interfaces.size() ? interfaces[index].get() : nullptr;
}
std::vector<const KxDeviceInfo*> KxSystem::GetDevices() const { return {}; }
KxString KxSystem::GetVersion() { return {}; }

struct KxAcquisitionStateManager::Impl {};
KxAcquisitionStateManager::KxAcquisitionStateManager(KxDevice*, KxStream*, std::uint32_t) {}
KxAcquisitionStateManager::~KxAcquisitionStateManager() = default;
KxResult KxAcquisitionStateManager::Start() { return NotYet(); }
KxResult KxAcquisitionStateManager::Stop() { return NotYet(); }
bool KxAcquisitionStateManager::IsAcquiring() const { return false; }
std::uint32_t KxAcquisitionStateManager::GetSource() const { return 0; }
KxResult KxAcquisitionStateManager::RegisterEventSink(KxAcquisitionStateEventSink*) { return NotYet(); }
KxResult KxAcquisitionStateManager::UnregisterEventSink(KxAcquisitionStateEventSink*) { return NotYet(); }

struct KxDeviceFinderWnd::Impl {};
KxDeviceFinderWnd::KxDeviceFinderWnd() = default;
KxDeviceFinderWnd::~KxDeviceFinderWnd() { delete widget.data(); }
KxResult KxDeviceFinderWnd::ShowModal(QWidget*) { return {KxResult::Cancelled}; }
const KxDeviceInfo* KxDeviceFinderWnd::GetSelected() const { return nullptr; }
QWidget* KxDeviceFinderWnd::CreateWidget(QWidget* parent) { return new QWidget(parent); }

struct KxGenBrowserWnd::Impl {};
KxGenBrowserWnd::KxGenBrowserWnd() = default;
KxGenBrowserWnd::~KxGenBrowserWnd() { delete widget.data(); }
KxResult KxGenBrowserWnd::SetGenParameterArray(KxGenParameterArray*) { return NotYet(); }
QWidget* KxGenBrowserWnd::CreateWidget(QWidget* parent) { return new QWidget(parent); }
