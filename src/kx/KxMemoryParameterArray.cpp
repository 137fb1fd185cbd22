#include "kx/KxMemoryParameterArray.h"

#include "kx/KxGenNodeBackend.h"

#include <map>
#include <mutex>

namespace {

struct Entry {
    KxGenType type = KxGenType::Unknown;
    std::int64_t intValue = 0, intMin = 0, intMax = 0;
    double floatValue = 0, floatMin = 0, floatMax = 0;
    std::vector<std::pair<std::string, std::int64_t>> entries;
    bool boolValue = false;
    std::string stringValue;
    std::function<void()> action;
    std::function<std::int64_t()> source;
    bool readable = true, writable = true;
    std::string displayName, toolTip;
};

} // namespace

class KxMemoryParameterArray::Backend : public KxGenNodeBackend {
public:
    // Guards `nodes` and `observer`.
    std::mutex mutex;
    std::map<std::string, Entry> nodes;
    std::function<void(const std::string&)> observer;

    // Looks a node of `type` up; fails with NotFound or WrongType.
    KxResult Lookup(const std::string& name, KxGenType type, Entry*& entry)
    {
        auto it = nodes.find(name);
        if (it == nodes.end())
            return {KxResult::NotFound, "No node " + name};
        if (it->second.type != type)
            return {KxResult::WrongType, "Node " + name + " is of another kind"};
        entry = &it->second;
        return KxResult::OK();
    }

    template<typename F> KxResult Read(const std::string& name, KxGenType type, F f)
    {
        std::lock_guard lock(mutex);
        Entry* e = nullptr;
        KxResult r = Lookup(name, type, e);
        if (r.IsFailure())
            return r;
        if (!e->readable)
            return {KxResult::AccessDenied, "Node " + name + " is not readable"};
        return f(*e);
    }

    template<typename F> KxResult Write(const std::string& name, KxGenType type, F f)
    {
        std::function<void(const std::string&)> obs;
        {
            std::lock_guard lock(mutex);
            Entry* e = nullptr;
            KxResult r = Lookup(name, type, e);
            if (r.IsFailure())
                return r;
            if (!e->writable)
                return {KxResult::AccessDenied, "Node " + name + " is not writable"};
            r = f(*e);
            if (r.IsFailure())
                return r;
            obs = observer;
        }
        if (obs)
            obs(name);
        return KxResult::OK();
    }

    KxResult GetInteger(const std::string& name, std::int64_t& value) override
    {
        std::function<std::int64_t()> source;
        KxResult r = Read(name, KxGenType::Integer, [&](Entry& e) {
            value = e.intValue;
            source = e.source;
            return KxResult::OK();
        });
        if (r.IsOK() && source)
            value = source();
        return r;
    }
    KxResult SetInteger(const std::string& name, std::int64_t value) override
    {
        return Write(name, KxGenType::Integer, [&](Entry& e) {
            if (value < e.intMin || value > e.intMax)
                return KxResult(KxResult::OutOfRange, name + ": " + std::to_string(value) + " out of range");
            e.intValue = value;
            return KxResult::OK();
        });
    }
    KxResult GetIntegerBounds(const std::string& name, std::int64_t& min, std::int64_t& max) override
    {
        return Read(name, KxGenType::Integer, [&](Entry& e) {
            min = e.intMin;
            max = e.intMax;
            return KxResult::OK();
        });
    }
    KxResult GetFloat(const std::string& name, double& value) override
    {
        return Read(name, KxGenType::Float, [&](Entry& e) {
            value = e.floatValue;
            return KxResult::OK();
        });
    }
    KxResult SetFloat(const std::string& name, double value) override
    {
        return Write(name, KxGenType::Float, [&](Entry& e) {
            if (!(value >= e.floatMin && value <= e.floatMax))
                return KxResult(KxResult::OutOfRange, name + ": value out of range");
            e.floatValue = value;
            return KxResult::OK();
        });
    }
    KxResult GetFloatBounds(const std::string& name, double& min, double& max) override
    {
        return Read(name, KxGenType::Float, [&](Entry& e) {
            min = e.floatMin;
            max = e.floatMax;
            return KxResult::OK();
        });
    }
    KxResult GetEnum(const std::string& name, std::int64_t& value) override
    {
        return Read(name, KxGenType::Enum, [&](Entry& e) {
            value = e.intValue;
            return KxResult::OK();
        });
    }
    KxResult GetEnumText(const std::string& name, std::string& text) override
    {
        return Read(name, KxGenType::Enum, [&](Entry& e) {
            for (auto& [t, v] : e.entries)
                if (v == e.intValue) {
                    text = t;
                    return KxResult::OK();
                }
            return KxResult(KxResult::Failed, name + ": value has no entry");
        });
    }
    KxResult SetEnum(const std::string& name, std::int64_t value) override
    {
        return Write(name, KxGenType::Enum, [&](Entry& e) {
            for (auto& entry : e.entries)
                if (entry.second == value) {
                    e.intValue = value;
                    return KxResult::OK();
                }
            return KxResult(KxResult::OutOfRange, name + ": no entry with value " + std::to_string(value));
        });
    }
    KxResult SetEnumText(const std::string& name, const std::string& text) override
    {
        return Write(name, KxGenType::Enum, [&](Entry& e) {
            for (auto& entry : e.entries)
                if (entry.first == text) {
                    e.intValue = entry.second;
                    return KxResult::OK();
                }
            return KxResult(KxResult::OutOfRange, name + ": no entry " + text);
        });
    }
    KxResult GetEnumEntries(
        const std::string& name, std::vector<std::pair<std::string, std::int64_t>>& entries) override
    {
        return Read(name, KxGenType::Enum, [&](Entry& e) {
            entries = e.entries;
            return KxResult::OK();
        });
    }
    KxResult GetBoolean(const std::string& name, bool& value) override
    {
        return Read(name, KxGenType::Boolean, [&](Entry& e) {
            value = e.boolValue;
            return KxResult::OK();
        });
    }
    KxResult SetBoolean(const std::string& name, bool value) override
    {
        return Write(name, KxGenType::Boolean, [&](Entry& e) {
            e.boolValue = value;
            return KxResult::OK();
        });
    }
    KxResult GetString(const std::string& name, std::string& value) override
    {
        return Read(name, KxGenType::String, [&](Entry& e) {
            value = e.stringValue;
            return KxResult::OK();
        });
    }
    KxResult SetString(const std::string& name, const std::string& value) override
    {
        return Write(name, KxGenType::String, [&](Entry& e) {
            e.stringValue = value;
            return KxResult::OK();
        });
    }
    KxResult Execute(const std::string& name) override
    {
        std::function<void()> action;
        KxResult r = Write(name, KxGenType::Command, [&](Entry& e) {
            action = e.action;
            return KxResult::OK();
        });
        // The action runs outside the lock: it may use the map.
        if (r.IsOK() && action)
            action();
        return r;
    }
    bool IsReadable(const std::string& name) override
    {
        std::lock_guard lock(mutex);
        auto it = nodes.find(name);
        return it != nodes.end() && it->second.readable;
    }
    bool IsWritable(const std::string& name) override
    {
        std::lock_guard lock(mutex);
        auto it = nodes.find(name);
        return it != nodes.end() && it->second.writable;
    }
    std::string GetDisplayName(const std::string& name) override
    {
        std::lock_guard lock(mutex);
        auto it = nodes.find(name);
        return it == nodes.end() || it->second.displayName.empty() ? name : it->second.displayName;
    }
    std::string GetToolTip(const std::string& name) override
    {
        std::lock_guard lock(mutex);
        auto it = nodes.find(name);
        return it == nodes.end() ? std::string() : it->second.toolTip;
    }

    template<typename F> bool Change(const std::string& name, KxGenType type, F f)
    {
        {
            std::lock_guard lock(mutex);
            Entry* e = nullptr;
            if (Lookup(name, type, e).IsFailure())
                return false;
            f(*e);
        }
        NotifyByName(name);
        return true;
    }
};

KxMemoryParameterArray::KxMemoryParameterArray() : backend(std::make_unique<Backend>())
{
    backend->SetNodeLookup([this](const std::string& name) { return Find(name); });
}

KxMemoryParameterArray::~KxMemoryParameterArray() = default;

void KxMemoryParameterArray::BeginCategory(const std::string& name, const std::string& parent)
{
    category = name;
    AddCategory(name, parent);
}

namespace {

template<typename T> T* Added(KxGenParameter* node)
{
    return static_cast<T*>(node);
}

} // namespace

#define KX_ADD(Type, kind, init)                                                                                       \
    {                                                                                                                  \
        std::lock_guard lock(backend->mutex);                                                                          \
        if (backend->nodes.count(name))                                                                                \
            return nullptr;                                                                                            \
        Entry e;                                                                                                       \
        e.type = KxGenType::kind;                                                                                      \
        init;                                                                                                          \
        backend->nodes.emplace(name, std::move(e));                                                                    \
    }                                                                                                                  \
    AddToCategory(category, name);                                                                                     \
    return Added<Type>(AddNode(backend.get(), name, KxGenType::kind))

KxGenInteger* KxMemoryParameterArray::AddInteger(
    const std::string& name, std::int64_t value, std::int64_t min, std::int64_t max)
{
    KX_ADD(KxGenInteger, Integer, (e.intValue = value, e.intMin = min, e.intMax = max));
}
KxGenFloat* KxMemoryParameterArray::AddFloat(const std::string& name, double value, double min, double max)
{
    KX_ADD(KxGenFloat, Float, (e.floatValue = value, e.floatMin = min, e.floatMax = max));
}
KxGenEnum* KxMemoryParameterArray::AddEnum(
    const std::string& name, const std::vector<std::pair<std::string, std::int64_t>>& entries, std::int64_t value)
{
    KX_ADD(KxGenEnum, Enum, (e.entries = entries, e.intValue = value));
}
KxGenBoolean* KxMemoryParameterArray::AddBoolean(const std::string& name, bool value)
{
    KX_ADD(KxGenBoolean, Boolean, e.boolValue = value);
}
KxGenString* KxMemoryParameterArray::AddString(const std::string& name, const std::string& value)
{
    KX_ADD(KxGenString, String, e.stringValue = value);
}
KxGenCommand* KxMemoryParameterArray::AddCommand(const std::string& name, std::function<void()> action)
{
    KX_ADD(KxGenCommand, Command, e.action = std::move(action));
}

void KxMemoryParameterArray::SetAccess(const std::string& name, bool readable, bool writable)
{
    std::lock_guard lock(backend->mutex);
    auto it = backend->nodes.find(name);
    if (it != backend->nodes.end()) {
        it->second.readable = readable;
        it->second.writable = writable;
    }
}

void KxMemoryParameterArray::SetDescription(
    const std::string& name, const std::string& displayName, const std::string& toolTip)
{
    std::lock_guard lock(backend->mutex);
    auto it = backend->nodes.find(name);
    if (it != backend->nodes.end()) {
        it->second.displayName = displayName;
        it->second.toolTip = toolTip;
    }
}

bool KxMemoryParameterArray::ChangeInteger(const std::string& name, std::int64_t value)
{
    return backend->Change(name, KxGenType::Integer, [&](Entry& e) { e.intValue = value; });
}
bool KxMemoryParameterArray::ChangeFloat(const std::string& name, double value)
{
    return backend->Change(name, KxGenType::Float, [&](Entry& e) { e.floatValue = value; });
}
bool KxMemoryParameterArray::ChangeEnum(const std::string& name, std::int64_t value)
{
    return backend->Change(name, KxGenType::Enum, [&](Entry& e) { e.intValue = value; });
}
bool KxMemoryParameterArray::ChangeBoolean(const std::string& name, bool value)
{
    return backend->Change(name, KxGenType::Boolean, [&](Entry& e) { e.boolValue = value; });
}
bool KxMemoryParameterArray::ChangeString(const std::string& name, const std::string& value)
{
    return backend->Change(name, KxGenType::String, [&](Entry& e) { e.stringValue = value; });
}

void KxMemoryParameterArray::SetIntegerSource(const std::string& name, std::function<std::int64_t()> source)
{
    std::lock_guard lock(backend->mutex);
    auto it = backend->nodes.find(name);
    if (it != backend->nodes.end() && it->second.type == KxGenType::Integer)
        it->second.source = std::move(source);
}

void KxMemoryParameterArray::SetWriteObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard lock(backend->mutex);
    backend->observer = std::move(observer);
}
