#pragma once
// A GenICam node of a node map: name, kind, description, access, its value as text and its event
// sinks. The kinds with a typed value derive from it. A node is owned by its KxGenParameterArray
// and lives as long as it. All calls are thread-safe: each goes through the lock of the device
// that owns the map.
#include "kx/KxGenEventSink.h"
#include "kx/KxResult.h"

#include <string>
#include <utility>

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
    // Passes a write's result on, after telling the node's sinks of a successful write (outside
    // any device lock).
    KxResult Written(KxResult result);

    KxGenNodeBackend* backend;
    std::string name;
    KxGenType type;
};
