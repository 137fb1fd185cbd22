#pragma once
// GenICam nodes of a node map. A node is owned by its KxGenParameterArray and lives as long as it.
// All calls are thread-safe: each goes through the lock of the device that owns the map.
#include "kx/KxResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KxGenParameter;

// Receives a notification after a node's value changed: after every write made through the node
// map, and for polled features that change on their own. Called on the writer's thread or on the
// layer's polling thread.
class KxGenEventSink {
public:
    virtual ~KxGenEventSink() = default;
    virtual void OnParameterChanged(KxGenParameter* parameter) = 0;
};

enum class KxGenType { Integer, Float, Enum, Boolean, String, Command, Category, Register, Unknown };

class KxGenNodeBackend; // the map's implementation: Aravis for device nodes, memory for ours

class KxGenParameter {
public:
    virtual ~KxGenParameter();
    KxGenParameter(const KxGenParameter&) = delete;
    KxGenParameter& operator=(const KxGenParameter&) = delete;

    KxResult GetName(KxString& name) const;
    const std::string& Name() const { return name; }
    KxGenType GetType() const { return type; }
    // Display name and tool tip from the node's description, for the browser.
    std::string GetDisplayName() const;
    std::string GetToolTip() const;
    bool IsReadable() const;
    bool IsWritable() const;
    // The value as text, whatever the kind (for the browser).
    KxResult GetValueText(std::string& text) const;

    KxResult RegisterEventSink(KxGenEventSink* sink);
    KxResult UnregisterEventSink(KxGenEventSink* sink);

protected:
    KxGenParameter(KxGenNodeBackend* backend, std::string name, KxGenType type);
    KxGenNodeBackend* backend;
    std::string name;
    KxGenType type;
};

class KxGenInteger : public KxGenParameter {
public:
    KxGenInteger(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Integer) {}
    KxResult GetValue(std::int64_t& value) const;
    KxResult SetValue(std::int64_t value);
    KxResult GetMin(std::int64_t& value) const;
    KxResult GetMax(std::int64_t& value) const;
};

class KxGenFloat : public KxGenParameter {
public:
    KxGenFloat(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Float) {}
    KxResult GetValue(double& value) const;
    KxResult SetValue(double value);
    KxResult GetMin(double& value) const;
    KxResult GetMax(double& value) const;
};

class KxGenEnum : public KxGenParameter {
public:
    KxGenEnum(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Enum) {}
    KxResult GetValue(std::int64_t& value) const;
    KxResult GetValue(KxString& text) const;
    KxResult SetValue(std::int64_t value);
    KxResult SetValue(const KxString& text);
    // Entries that are available now: their texts and values.
    KxResult GetEntries(std::vector<std::pair<std::string, std::int64_t>>& entries) const;
};

class KxGenBoolean : public KxGenParameter {
public:
    KxGenBoolean(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Boolean) {}
    KxResult GetValue(bool& value) const;
    KxResult SetValue(bool value);
};

class KxGenString : public KxGenParameter {
public:
    KxGenString(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::String) {}
    KxResult GetValue(KxString& value) const;
    KxResult SetValue(const KxString& value);
};

class KxGenCommand : public KxGenParameter {
public:
    KxGenCommand(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Command) {}
    KxResult Execute();
};
