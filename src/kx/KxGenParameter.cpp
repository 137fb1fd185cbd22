#include "kx/KxGenParameter.h"

#include "kx/KxGenNodeBackend.h"

#include <cstdio>

KxGenNodeBackend::~KxGenNodeBackend() = default;

void KxGenNodeBackend::RegisterSink(KxGenParameter* node, KxGenEventSink* sink)
{
    std::lock_guard lock(sinksMutex);
    auto& list = sinks[node];
    for (KxGenEventSink* s : list)
        if (s == sink)
            return;
    list.push_back(sink);
}

bool KxGenNodeBackend::UnregisterSink(KxGenParameter* node, KxGenEventSink* sink)
{
    // Wait for a delivery in progress on another thread, so that the sink is not called after this returns.
    std::lock_guard delivery(deliveryMutex);
    std::lock_guard lock(sinksMutex);
    auto it = sinks.find(node);
    if (it == sinks.end())
        return false;
    auto& list = it->second;
    for (auto s = list.begin(); s != list.end(); ++s) {
        if (*s == sink) {
            list.erase(s);
            if (list.empty())
                sinks.erase(it);
            return true;
        }
    }
    return false;
}

bool KxGenNodeBackend::HasSinks() const
{
    std::lock_guard lock(sinksMutex);
    return !sinks.empty();
}

bool KxGenNodeBackend::HasSinks(KxGenParameter* node) const
{
    std::lock_guard lock(sinksMutex);
    return sinks.count(node) != 0;
}

void KxGenNodeBackend::Notify(KxGenParameter* node)
{
    std::lock_guard delivery(deliveryMutex);
    std::vector<KxGenEventSink*> targets;
    {
        std::lock_guard lock(sinksMutex);
        auto it = sinks.find(node);
        if (it == sinks.end())
            return;
        targets = it->second;
    }
    for (KxGenEventSink* sink : targets) {
        // A sink unregistered by an earlier callback of this delivery is skipped.
        bool stillRegistered = false;
        {
            std::lock_guard lock(sinksMutex);
            auto it = sinks.find(node);
            if (it != sinks.end())
                for (KxGenEventSink* s : it->second)
                    stillRegistered |= (s == sink);
        }
        if (stillRegistered)
            sink->OnParameterChanged(node);
    }
}

void KxGenNodeBackend::NotifyByName(const std::string& name)
{
    if (!lookup)
        return;
    if (KxGenParameter* node = lookup(name))
        Notify(node);
}

KxGenParameter::KxGenParameter(KxGenNodeBackend* backend, std::string name, KxGenType type)
    : backend(backend), name(std::move(name)), type(type)
{
}

KxGenParameter::~KxGenParameter() = default;

KxResult KxGenParameter::GetName(KxString& out) const
{
    out = KxString(name);
    return KxResult::OK();
}

std::string KxGenParameter::GetDisplayName() const { return backend->GetDisplayName(name); }
std::string KxGenParameter::GetToolTip() const { return backend->GetToolTip(name); }
bool KxGenParameter::IsReadable() const { return backend->IsReadable(name); }
bool KxGenParameter::IsWritable() const { return backend->IsWritable(name); }

KxResult KxGenParameter::GetValueText(std::string& text) const
{
    KxResult r;
    switch (type) {
    case KxGenType::Integer: {
        std::int64_t v = 0;
        r = backend->GetInteger(name, v);
        if (r.IsOK())
            text = std::to_string(v);
        return r;
    }
    case KxGenType::Float: {
        double v = 0;
        r = backend->GetFloat(name, v);
        if (r.IsOK()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v);
            text = buf;
        }
        return r;
    }
    case KxGenType::Enum:
        return backend->GetEnumText(name, text);
    case KxGenType::Boolean: {
        bool v = false;
        r = backend->GetBoolean(name, v);
        if (r.IsOK())
            text = v ? "True" : "False";
        return r;
    }
    case KxGenType::String:
        return backend->GetString(name, text);
    case KxGenType::Command:
        text.clear();
        return KxResult::OK();
    default:
        return {KxResult::WrongType, "Node has no value"};
    }
}

KxResult KxGenParameter::RegisterEventSink(KxGenEventSink* sink)
{
    if (!sink)
        return {KxResult::Failed, "No sink"};
    backend->RegisterSink(this, sink);
    return KxResult::OK();
}

KxResult KxGenParameter::UnregisterEventSink(KxGenEventSink* sink)
{
    return backend->UnregisterSink(this, sink) ? KxResult::OK() : KxResult(KxResult::NotFound, "Sink not registered");
}

// Writes notify the node's sinks once the write succeeded (outside any device lock).
#define KX_WRITE(call)                   \
    KxResult r = backend->call;          \
    if (r.IsOK())                        \
        backend->Notify(this);           \
    return r

KxResult KxGenInteger::GetValue(std::int64_t& value) const { return backend->GetInteger(name, value); }
KxResult KxGenInteger::SetValue(std::int64_t value) { KX_WRITE(SetInteger(name, value)); }
KxResult KxGenInteger::GetMin(std::int64_t& value) const
{
    std::int64_t max = 0;
    return backend->GetIntegerBounds(name, value, max);
}
KxResult KxGenInteger::GetMax(std::int64_t& value) const
{
    std::int64_t min = 0;
    return backend->GetIntegerBounds(name, min, value);
}

KxResult KxGenFloat::GetValue(double& value) const { return backend->GetFloat(name, value); }
KxResult KxGenFloat::SetValue(double value) { KX_WRITE(SetFloat(name, value)); }
KxResult KxGenFloat::GetMin(double& value) const
{
    double max = 0;
    return backend->GetFloatBounds(name, value, max);
}
KxResult KxGenFloat::GetMax(double& value) const
{
    double min = 0;
    return backend->GetFloatBounds(name, min, value);
}

KxResult KxGenEnum::GetValue(std::int64_t& value) const { return backend->GetEnum(name, value); }
KxResult KxGenEnum::GetValue(KxString& text) const
{
    std::string t;
    KxResult r = backend->GetEnumText(name, t);
    if (r.IsOK())
        text = KxString(std::move(t));
    return r;
}
KxResult KxGenEnum::SetValue(std::int64_t value) { KX_WRITE(SetEnum(name, value)); }
KxResult KxGenEnum::SetValue(const KxString& text) { KX_WRITE(SetEnumText(name, text.GetUnicode())); }
KxResult KxGenEnum::GetEntries(std::vector<std::pair<std::string, std::int64_t>>& entries) const
{
    return backend->GetEnumEntries(name, entries);
}

KxResult KxGenBoolean::GetValue(bool& value) const { return backend->GetBoolean(name, value); }
KxResult KxGenBoolean::SetValue(bool value) { KX_WRITE(SetBoolean(name, value)); }

KxResult KxGenString::GetValue(KxString& value) const
{
    std::string t;
    KxResult r = backend->GetString(name, t);
    if (r.IsOK())
        value = KxString(std::move(t));
    return r;
}
KxResult KxGenString::SetValue(const KxString& value) { KX_WRITE(SetString(name, value.GetUnicode())); }

KxResult KxGenCommand::Execute() { KX_WRITE(Execute(name)); }
