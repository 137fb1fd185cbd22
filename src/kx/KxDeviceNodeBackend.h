#pragma once
// The node backend of a camera's device node map.
#include "kx/KxAravis.h"
#include "kx/KxEventStore.h"
#include "kx/KxGenNodeBackend.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// Device nodes on Aravis: every call takes the device lock and fails fast once the link is lost.
class DeviceNodeBackend : public KxGenNodeBackend {
public:
    explicit DeviceNodeBackend(std::shared_ptr<DeviceCore> core) : core(std::move(core)) { }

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
    KxResult GetEnumEntries(
        const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries) override;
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
    // The features that camera events carry are read from `store` instead of the camera (which
    // has no register for them). Set once, before the map is used.
    void SetEventStore(std::shared_ptr<const EventStore> store) { events = std::move(store); }

private:
    template<typename F> KxResult Call(const std::string& name, F f);
    template<typename F> KxResult Write(const std::string& name, F f);
    ArvGcFeatureNode* FeatureNode(const std::string& name); // with the lock held
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<const EventStore> events;
};

} // namespace kx
