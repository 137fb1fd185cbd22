#include "kx/KxGenParameter.h"

#include "kx/KxGenNodeBackend.h"

#include <cstdint>
#include <cstdio>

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

std::string KxGenParameter::GetDisplayName() const
{
    return backend->GetDisplayName(name);
}
std::string KxGenParameter::GetToolTip() const
{
    return backend->GetToolTip(name);
}
bool KxGenParameter::IsReadable() const
{
    return backend->IsReadable(name);
}
bool KxGenParameter::IsWritable() const
{
    return backend->IsWritable(name);
}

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
    case KxGenType::Enum: return backend->GetEnumText(name, text);
    case KxGenType::Boolean: {
        bool v = false;
        r = backend->GetBoolean(name, v);
        if (r.IsOK())
            text = v ? "True" : "False";
        return r;
    }
    case KxGenType::String: return backend->GetString(name, text);
    case KxGenType::Command: text.clear(); return KxResult::OK();
    default: return {KxResult::WrongType, "Node has no value"};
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

KxResult KxGenParameter::Written(KxResult result)
{
    if (result.IsOK())
        backend->Notify(this);
    return result;
}
