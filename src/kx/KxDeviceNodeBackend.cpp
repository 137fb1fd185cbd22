#include "kx/KxDeviceNodeBackend.h"

namespace kx {

template<typename F> KxResult DeviceNodeBackend::Call(const std::string& name, F f)
{
    // A dead device fails at once, without waiting for the lock a reconnect may hold; a camera
    // that stopped answering is found dead here rather than inside Aravis's time-outs.
    if (!core->Answers())
        return {KxResult::NotConnected, name + ": device not connected"};
    std::lock_guard lock(core->mutex);
    if (!core->device || !core->IsAlive())
        return {KxResult::NotConnected, name + ": device not connected"};
    GError* error = nullptr;
    KxResult r = f(core->device, &error);
    if (error)
        return FromError(error, name, core->link.get());
    return r;
}

template<typename F> KxResult DeviceNodeBackend::Write(const std::string& name, F f)
{
    KxResult r = Call(name, f);
    if (r.IsOK() && onWritten)
        onWritten(name);
    return r;
}

ArvGcFeatureNode* DeviceNodeBackend::FeatureNode(const std::string& name)
{
    if (!core->device)
        return nullptr;
    ArvGcNode* node = arv_device_get_feature(core->device, name.c_str());
    return node && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

namespace {

ArvGcEnumeration* EnumNode(ArvDevice* device, const std::string& name, GError** error)
{
    ArvGcNode* node = arv_device_get_feature(device, name.c_str());
    if (node && ARV_IS_GC_ENUMERATION(node))
        return ARV_GC_ENUMERATION(node);
    g_set_error(error, ARV_DEVICE_ERROR, node ? ARV_DEVICE_ERROR_WRONG_FEATURE : ARV_DEVICE_ERROR_FEATURE_NOT_FOUND,
        "not an enumeration");
    return nullptr;
}

} // namespace

KxResult DeviceNodeBackend::GetInteger(const std::string& name, std::int64_t& value)
{
    // The latest event's value, without the device lock: a read inside an event's notification
    // sees that event.
    if (events && events->Serves(name)) {
        if (!core->IsAlive())
            return {KxResult::NotConnected, name + ": device not connected"};
        return events->Read(name, value);
    }
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_integer_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetInteger(const std::string& name, std::int64_t value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_integer_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetIntegerBounds(const std::string& name, std::int64_t& min, std::int64_t& max)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        gint64 lo = 0, hi = 0;
        arv_device_get_integer_feature_bounds(d, name.c_str(), &lo, &hi, e);
        min = lo;
        max = hi;
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetFloat(const std::string& name, double& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_float_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetFloat(const std::string& name, double value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_float_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetFloatBounds(const std::string& name, double& min, double& max)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        arv_device_get_float_feature_bounds(d, name.c_str(), &min, &max, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnum(const std::string& name, std::int64_t& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            value = arv_gc_enumeration_get_int_value(node, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnumText(const std::string& name, std::string& text)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e)) {
            const char* t = arv_gc_enumeration_get_string_value(node, e);
            text = t ? t : "";
        }
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetEnum(const std::string& name, std::int64_t value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            arv_gc_enumeration_set_int_value(node, value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetEnumText(const std::string& name, const std::string& text)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        if (ArvGcEnumeration* node = EnumNode(d, name, e))
            arv_gc_enumeration_set_string_value(node, text.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetEnumEntries(
    const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        entries.clear();
        ArvGcEnumeration* node = EnumNode(d, name, e);
        if (!node)
            return KxResult::OK();
        for (const GSList* i = arv_gc_enumeration_get_entries(node); i; i = i->next) {
            auto* entry = ARV_GC_FEATURE_NODE(i->data);
            GError* local = nullptr;
            const bool available =
                arv_gc_feature_node_is_available(entry, &local) && arv_gc_feature_node_is_implemented(entry, &local);
            if (local) {
                g_clear_error(&local);
                continue;
            }
            if (!available)
                continue;
            const std::int64_t v = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &local);
            if (local) {
                g_clear_error(&local);
                continue;
            }
            entries.emplace_back(arv_gc_feature_node_get_name(entry), v);
        }
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetBoolean(const std::string& name, bool& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        value = arv_device_get_boolean_feature_value(d, name.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetBoolean(const std::string& name, bool value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_boolean_feature_value(d, name.c_str(), value, e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::GetString(const std::string& name, std::string& value)
{
    return Call(name, [&](ArvDevice* d, GError** e) {
        const char* t = arv_device_get_string_feature_value(d, name.c_str(), e);
        value = t ? t : ""; // copied at once: Aravis reuses the text
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::SetString(const std::string& name, const std::string& value)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_set_string_feature_value(d, name.c_str(), value.c_str(), e);
        return KxResult::OK();
    });
}

KxResult DeviceNodeBackend::Execute(const std::string& name)
{
    return Write(name, [&](ArvDevice* d, GError** e) {
        arv_device_execute_command(d, name.c_str(), e);
        return KxResult::OK();
    });
}

bool DeviceNodeBackend::IsReadable(const std::string& name)
{
    bool readable = false;
    // A device that cannot be reached now gives nothing to read or write.
    const bool reached = Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            GError* local = nullptr;
            const bool available = arv_gc_feature_node_is_available(node, &local);
            g_clear_error(&local);
            const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(node);
            readable = available && (mode == ARV_GC_ACCESS_MODE_RO || mode == ARV_GC_ACCESS_MODE_RW);
        }
        return KxResult::OK();
    }).IsOK();
    return reached && readable;
}

bool DeviceNodeBackend::IsWritable(const std::string& name)
{
    bool writable = false;
    // A device that cannot be reached now gives nothing to read or write.
    const bool reached = Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            GError* local = nullptr;
            const bool available = arv_gc_feature_node_is_available(node, &local);
            g_clear_error(&local);
            const bool locked = arv_gc_feature_node_is_locked(node, &local);
            g_clear_error(&local);
            const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(node);
            writable = available && !locked && (mode == ARV_GC_ACCESS_MODE_WO || mode == ARV_GC_ACCESS_MODE_RW);
        }
        return KxResult::OK();
    }).IsOK();
    return reached && writable;
}

std::string DeviceNodeBackend::GetDisplayName(const std::string& name)
{
    std::string text = name;
    const bool reached = Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name))
            if (const char* t = arv_gc_feature_node_get_display_name(node))
                text = t;
        return KxResult::OK();
    }).IsOK();
    return reached ? text : name;
}

std::string DeviceNodeBackend::GetToolTip(const std::string& name)
{
    std::string text;
    const bool reached = Call(name, [&](ArvDevice*, GError**) {
        if (ArvGcFeatureNode* node = FeatureNode(name)) {
            const char* t = arv_gc_feature_node_get_tooltip(node);
            if (!t)
                t = arv_gc_feature_node_get_description(node);
            if (t)
                text = t;
        }
        return KxResult::OK();
    }).IsOK();
    return reached ? text : std::string();
}

} // namespace kx
