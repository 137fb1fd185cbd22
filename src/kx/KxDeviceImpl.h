#pragma once
// The inside of a KxDevice, shared with the stream and the acquisition manager.
#include "kx/KxAravis.h"
#include "kx/KxDevice.h"
#include "kx/KxGenNodeBackend.h"
#include "kx/KxMemoryParameterArray.h"

#include <functional>
#include <map>
#include <thread>

namespace kx {

// Device nodes on Aravis: every call takes the device lock and fails fast once the link is lost.
class DeviceNodeBackend : public KxGenNodeBackend {
public:
    explicit DeviceNodeBackend(std::shared_ptr<DeviceCore> core) : core(std::move(core)) {}

    KxResult GetInteger(const std::string& name, std::int64_t& value) override;
    KxResult SetInteger(const std::string& name, std::int64_t value) override;
    KxResult GetIntegerBounds(const std::string& name, std::int64_t& min, std::int64_t& max) override;
    KxResult GetFloat(const std::string& name, double& value) override;
    KxResult SetFloat(const std::string& name, double value) override;
    KxResult GetFloatBounds(const std::string& name, double& min, double& max) override;
    KxResult GetEnum(const std::string& name, std::int64_t& value) override;
    KxResult GetEnumText(const std::string& name, std::string& text) override;
    KxResult SetEnum(const std::string& name, std::int64_t value) override;
    KxResult SetEnumText(const std::string& name, const std::string& text) override;
    KxResult GetEnumEntries(const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries) override;
    KxResult GetBoolean(const std::string& name, bool& value) override;
    KxResult SetBoolean(const std::string& name, bool value) override;
    KxResult GetString(const std::string& name, std::string& value) override;
    KxResult SetString(const std::string& name, const std::string& value) override;
    KxResult Execute(const std::string& name) override;
    bool IsReadable(const std::string& name) override;
    bool IsWritable(const std::string& name) override;
    std::string GetDisplayName(const std::string& name) override;
    std::string GetToolTip(const std::string& name) override;

    // Called after every successful write with the node's name (keeps the poll baseline current).
    std::function<void(const std::string&)> onWritten;

private:
    template <typename F>
    KxResult Call(const std::string& name, F f);
    template <typename F>
    KxResult Write(const std::string& name, F f);
    ArvGcFeatureNode* FeatureNode(const std::string& name); // with the lock held
    std::shared_ptr<DeviceCore> core;
};

// The device's node map: the features reached by a walk of the categories from "Root".
class DeviceParameterArray : public KxGenParameterArray {
public:
    DeviceParameterArray(DeviceCore& core, DeviceNodeBackend& backend);
    // Walks the categories of the current Aravis device. Call once, after the first connect.
    void Build();

protected:
    KxGenParameter* FindMissing(const std::string& name) const override;

private:
    void Walk(ArvGc* gc, const char* category, int depth);
    DeviceCore& core;
    DeviceNodeBackend& backend;
};

// The kind of node of an Aravis element, or Unknown.
KxGenType TypeOfNode(ArvGcNode* node);

} // namespace kx

struct KxDevice::Impl {
    explicit Impl(std::shared_ptr<kx::DeviceCore> core);
    ~Impl();

    void StartService(KxDevice* owner);
    void StopService();
    void ServiceLoop();
    void Poll();
    void Rebase(const std::string& name);
    void NotifyLink(bool restored);

    KxDevice* owner = nullptr;
    std::shared_ptr<kx::DeviceCore> core;
    kx::DeviceNodeBackend backend;
    kx::DeviceParameterArray parameters;
    KxMemoryParameterArray communication;
    KxString connectionIdText;

    // Guards `sinks`.
    std::mutex sinksMutex;
    std::vector<KxDeviceEventSink*> sinks;

    // Features that change on their own, read by the service thread while they have sinks.
    std::vector<std::string> polled;
    std::vector<KxGenParameter*> polledNodes; // those the camera has, found once at start
    // Guards `lastValues` (service thread and writers).
    std::mutex pollMutex;
    std::map<std::string, std::string> lastValues;

    std::thread service;
    bool stopping = false; // guarded by core->link->mutex
};
