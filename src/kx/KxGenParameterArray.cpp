#include "kx/KxGenParameterArray.h"

#include "kx/KxGenNodeBackend.h"

KxGenParameterArray::KxGenParameterArray() = default;
KxGenParameterArray::~KxGenParameterArray() = default;

KxGenParameter* KxGenParameterArray::AddNode(KxGenNodeBackend* backend, const std::string& name, KxGenType type)
{
    std::unique_ptr<KxGenParameter> node;
    switch (type) {
    case KxGenType::Integer: node = std::make_unique<KxGenInteger>(backend, name); break;
    case KxGenType::Float: node = std::make_unique<KxGenFloat>(backend, name); break;
    case KxGenType::Enum: node = std::make_unique<KxGenEnum>(backend, name); break;
    case KxGenType::Boolean: node = std::make_unique<KxGenBoolean>(backend, name); break;
    case KxGenType::String: node = std::make_unique<KxGenString>(backend, name); break;
    case KxGenType::Command: node = std::make_unique<KxGenCommand>(backend, name); break;
    default: return nullptr;
    }
    std::lock_guard lock(nodesMutex);
    if (auto it = byName.find(name); it != byName.end())
        return it->second->GetType() == type ? it->second : nullptr;
    KxGenParameter* raw = node.get();
    nodes.push_back(std::move(node));
    byName.emplace(name, raw);
    return raw;
}

void KxGenParameterArray::AddToCategory(const std::string& category, const std::string& feature)
{
    std::lock_guard lock(nodesMutex);
    for (Category& c : categories) {
        if (c.name == category) {
            c.features.push_back(feature);
            return;
        }
    }
    categories.push_back({category, {feature}, {}});
}

void KxGenParameterArray::AddCategory(const std::string& category, const std::string& parent)
{
    std::lock_guard lock(nodesMutex);
    for (const Category& c : categories) {
        if (c.name == category)
            return;
    }
    categories.push_back({category, {}, parent});
}

KxGenParameter* KxGenParameterArray::Find(const std::string& name) const
{
    {
        std::lock_guard lock(nodesMutex);
        auto it = byName.find(name);
        if (it != byName.end())
            return it->second;
    }
    return FindMissing(name);
}

KxGenParameter* KxGenParameterArray::FindMissing(const std::string&) const
{
    return nullptr;
}

KxGenParameter* KxGenParameterArray::Get(const KxString& name) const
{
    return Find(name.GetUnicode());
}

KxGenParameter* KxGenParameterArray::Get(std::uint32_t index) const
{
    std::lock_guard lock(nodesMutex);
    return index < nodes.size() ? nodes[index].get() : nullptr;
}

std::uint32_t KxGenParameterArray::GetCount() const
{
    std::lock_guard lock(nodesMutex);
    return static_cast<std::uint32_t>(nodes.size());
}

std::vector<KxGenParameterArray::Category> KxGenParameterArray::GetCategories() const
{
    std::lock_guard lock(nodesMutex);
    return categories;
}

namespace {

template<typename T> T* OfType(KxGenParameter* node, KxGenType type)
{
    return node && node->GetType() == type ? static_cast<T*>(node) : nullptr;
}

KxResult Missing(const KxString& name)
{
    return {KxResult::NotFound, "No node " + name.GetUnicode()};
}

} // namespace

KxGenInteger* KxGenParameterArray::GetInteger(const KxString& name) const
{
    return OfType<KxGenInteger>(Get(name), KxGenType::Integer);
}
KxGenFloat* KxGenParameterArray::GetFloat(const KxString& name) const
{
    return OfType<KxGenFloat>(Get(name), KxGenType::Float);
}
KxGenEnum* KxGenParameterArray::GetEnum(const KxString& name) const
{
    return OfType<KxGenEnum>(Get(name), KxGenType::Enum);
}
KxGenBoolean* KxGenParameterArray::GetBoolean(const KxString& name) const
{
    return OfType<KxGenBoolean>(Get(name), KxGenType::Boolean);
}
KxGenString* KxGenParameterArray::GetString(const KxString& name) const
{
    return OfType<KxGenString>(Get(name), KxGenType::String);
}
KxGenCommand* KxGenParameterArray::GetCommand(const KxString& name) const
{
    return OfType<KxGenCommand>(Get(name), KxGenType::Command);
}

// A shortcut on a missing node fails with NotFound, on a node of another kind with WrongType.
#define KX_SHORTCUT(getter, call)                                                                                      \
    auto* node = getter(name);                                                                                         \
    if (!node)                                                                                                         \
        return Get(name) ? KxResult(KxResult::WrongType, "Node " + name.GetUnicode() + " is of another kind")          \
                         : Missing(name);                                                                              \
    return node->call

KxResult KxGenParameterArray::GetIntegerValue(const KxString& name, std::int64_t& value) const
{
    KX_SHORTCUT(GetInteger, GetValue(value));
}
KxResult KxGenParameterArray::SetIntegerValue(const KxString& name, std::int64_t value)
{
    KX_SHORTCUT(GetInteger, SetValue(value));
}
KxResult KxGenParameterArray::GetFloatValue(const KxString& name, double& value) const
{
    KX_SHORTCUT(GetFloat, GetValue(value));
}
KxResult KxGenParameterArray::SetFloatValue(const KxString& name, double value)
{
    KX_SHORTCUT(GetFloat, SetValue(value));
}
KxResult KxGenParameterArray::GetBooleanValue(const KxString& name, bool& value) const
{
    KX_SHORTCUT(GetBoolean, GetValue(value));
}
KxResult KxGenParameterArray::SetBooleanValue(const KxString& name, bool value)
{
    KX_SHORTCUT(GetBoolean, SetValue(value));
}
KxResult KxGenParameterArray::GetEnumValue(const KxString& name, std::int64_t& value) const
{
    KX_SHORTCUT(GetEnum, GetValue(value));
}
KxResult KxGenParameterArray::GetEnumValue(const KxString& name, KxString& text) const
{
    KX_SHORTCUT(GetEnum, GetValue(text));
}
KxResult KxGenParameterArray::SetEnumValue(const KxString& name, std::int64_t value)
{
    KX_SHORTCUT(GetEnum, SetValue(value));
}
KxResult KxGenParameterArray::SetEnumValue(const KxString& name, const KxString& text)
{
    KX_SHORTCUT(GetEnum, SetValue(text));
}
KxResult KxGenParameterArray::GetStringValue(const KxString& name, KxString& value) const
{
    KX_SHORTCUT(GetString, GetValue(value));
}
KxResult KxGenParameterArray::SetStringValue(const KxString& name, const KxString& value)
{
    KX_SHORTCUT(GetString, SetValue(value));
}
KxResult KxGenParameterArray::ExecuteCommand(const KxString& name)
{
    KX_SHORTCUT(GetCommand, Execute());
}
