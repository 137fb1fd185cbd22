#pragma once
// The implementation behind a node map: reads, writes and descriptions of nodes by name, and the
// event sinks registered on them. Device maps talk to Aravis; our own maps keep values in memory.
#include "kx/KxGenParameter.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class KxGenNodeBackend {
public:
    virtual ~KxGenNodeBackend();

    virtual KxResult GetInteger(const std::string& name, std::int64_t& value) = 0;
    virtual KxResult SetInteger(const std::string& name, std::int64_t value) = 0;
    virtual KxResult GetIntegerBounds(const std::string& name, std::int64_t& min, std::int64_t& max) = 0;
    virtual KxResult GetFloat(const std::string& name, double& value) = 0;
    virtual KxResult SetFloat(const std::string& name, double value) = 0;
    virtual KxResult GetFloatBounds(const std::string& name, double& min, double& max) = 0;
    virtual KxResult GetEnum(const std::string& name, std::int64_t& value) = 0;
    virtual KxResult GetEnumText(const std::string& name, std::string& text) = 0;
    virtual KxResult SetEnum(const std::string& name, std::int64_t value) = 0;
    virtual KxResult SetEnumText(const std::string& name, const std::string& text) = 0;
    virtual KxResult GetEnumEntries(
        const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries) = 0;
    virtual KxResult GetBoolean(const std::string& name, bool& value) = 0;
    virtual KxResult SetBoolean(const std::string& name, bool value) = 0;
    virtual KxResult GetString(const std::string& name, std::string& value) = 0;
    virtual KxResult SetString(const std::string& name, const std::string& value) = 0;
    virtual KxResult Execute(const std::string& name) = 0;
    virtual bool IsReadable(const std::string& name) = 0;
    virtual bool IsWritable(const std::string& name) = 0;
    virtual std::string GetDisplayName(const std::string& name) = 0;
    virtual std::string GetToolTip(const std::string& name) = 0;

    // Event sinks per node. Registering the same sink twice on one node keeps one registration.
    void RegisterSink(KxGenParameter* node, KxGenEventSink* sink);
    bool UnregisterSink(KxGenParameter* node, KxGenEventSink* sink);
    bool HasSinks() const;
    bool HasSinks(KxGenParameter* node) const;
    // Tells every sink of `node` that its value changed. Called without any device lock held.
    void Notify(KxGenParameter* node);

    // Set by the owning map so that a write can notify the node written.
    void SetNodeLookup(std::function<KxGenParameter*(const std::string&)> lookup) { this->lookup = std::move(lookup); }
    void NotifyByName(const std::string& name);

private:
    std::function<KxGenParameter*(const std::string&)> lookup;
    // Guards `sinks`.
    mutable std::mutex sinksMutex;
    std::map<KxGenParameter*, std::vector<KxGenEventSink*>> sinks;
    // Held while sinks are called, so that unregistering waits for a delivery in progress on another
    // thread (a sink may unregister itself from inside its callback: recursive).
    std::recursive_mutex deliveryMutex;
};
