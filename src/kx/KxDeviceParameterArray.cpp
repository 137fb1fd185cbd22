#include "kx/KxDeviceParameterArray.h"

#include <mutex>

namespace kx {

namespace {

// The kind of node of an Aravis element, or Unknown.
KxGenType TypeOfNode(ArvGcNode* node)
{
    if (!node)
        return KxGenType::Unknown;
    const std::string element = arv_dom_node_get_node_name(ARV_DOM_NODE(node));
    if (element == "Integer" || element == "IntReg" || element == "MaskedIntReg" || element == "IntConverter" ||
        element == "IntSwissKnife")
        return KxGenType::Integer;
    if (element == "Float" || element == "FloatReg" || element == "Converter" || element == "SwissKnife")
        return KxGenType::Float;
    if (element == "Enumeration")
        return KxGenType::Enum;
    if (element == "Boolean")
        return KxGenType::Boolean;
    if (element == "String" || element == "StringReg")
        return KxGenType::String;
    if (element == "Command")
        return KxGenType::Command;
    if (element == "Category")
        return KxGenType::Category;
    if (element == "Register" || element == "StructReg")
        return KxGenType::Register;
    return KxGenType::Unknown;
}

} // namespace

DeviceParameterArray::DeviceParameterArray(DeviceCore& core, DeviceNodeBackend& backend) : core(core), backend(backend)
{
}

void DeviceParameterArray::Build()
{
    std::lock_guard lock(core.mutex);
    if (!core.device)
        return;
    ArvGc* gc = arv_device_get_genicam(core.device);
    if (gc)
        Walk(gc, "Root", "", 0);
}

void DeviceParameterArray::Walk(ArvGc* gc, const char* category, const std::string& parent, int depth)
{
    ArvGcNode* node = arv_gc_get_node(gc, category);
    if (!node || !ARV_IS_GC_CATEGORY(node) || depth > 16)
        return;
    // "Root" and the categories directly under it are the top level.
    AddCategory(category, depth <= 1 ? std::string() : parent);
    for (const GSList* i = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); i; i = i->next) {
        const char* name = static_cast<const char*>(i->data);
        ArvGcNode* child = arv_gc_get_node(gc, name);
        const KxGenType type = TypeOfNode(child);
        if (type == KxGenType::Category) {
            Walk(gc, name, category, depth + 1);
        } else if (AddNode(&backend, name, type)) {
            AddToCategory(category, name);
        }
    }
}

KxGenParameter* DeviceParameterArray::FindMissing(const std::string& name) const
{
    if (!core.IsAlive())
        return nullptr;
    KxGenType type = KxGenType::Unknown;
    {
        std::lock_guard lock(core.mutex);
        if (!core.device)
            return nullptr;
        ArvGc* gc = arv_device_get_genicam(core.device);
        type = gc ? TypeOfNode(arv_gc_get_node(gc, name.c_str())) : KxGenType::Unknown;
    }
    // A feature that no category lists is still a feature of the camera.
    return const_cast<DeviceParameterArray*>(this)->AddNode(&backend, name, type);
}

} // namespace kx
