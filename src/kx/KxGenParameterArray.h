#pragma once
// A node map: the device's GenICam features, the communication settings, or the stream's
// statistics. Nodes are found by name or by index (the order of a walk of the categories from
// "Root"). A missing name, or a node of another kind than asked for, yields no node (nullptr).
// Thread-safe.
#include "kx/KxGenBoolean.h"
#include "kx/KxGenCommand.h"
#include "kx/KxGenEnum.h"
#include "kx/KxGenFloat.h"
#include "kx/KxGenInteger.h"
#include "kx/KxGenParameter.h"
#include "kx/KxGenString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class KxGenParameterArray {
public:
    virtual ~KxGenParameterArray();

    KxGenParameter* Get(const KxString& name) const;
    KxGenParameter* Get(std::uint32_t index) const;
    std::uint32_t GetCount() const;

    KxGenInteger* GetInteger(const KxString& name) const;
    KxGenFloat* GetFloat(const KxString& name) const;
    KxGenEnum* GetEnum(const KxString& name) const;
    KxGenBoolean* GetBoolean(const KxString& name) const;
    KxGenString* GetString(const KxString& name) const;
    KxGenCommand* GetCommand(const KxString& name) const;

    // Shortcuts: look the node up, check its kind, and read, write or execute it.
    KxResult GetIntegerValue(const KxString& name, std::int64_t& value) const;
    KxResult SetIntegerValue(const KxString& name, std::int64_t value);
    KxResult GetFloatValue(const KxString& name, double& value) const;
    KxResult SetFloatValue(const KxString& name, double value);
    KxResult GetBooleanValue(const KxString& name, bool& value) const;
    KxResult SetBooleanValue(const KxString& name, bool value);
    KxResult GetEnumValue(const KxString& name, std::int64_t& value) const;
    KxResult GetEnumValue(const KxString& name, KxString& text) const;
    KxResult SetEnumValue(const KxString& name, std::int64_t value);
    KxResult SetEnumValue(const KxString& name, const KxString& text);
    KxResult GetStringValue(const KxString& name, KxString& value) const;
    KxResult SetStringValue(const KxString& name, const KxString& value);
    KxResult ExecuteCommand(const KxString& name);

    // Categories for the browser: the name of every category with the names of its features, in
    // the order of the walk from "Root", and the category that holds it (empty for a top-level
    // one: "Root" itself and the categories directly under it). A category comes after its parent.
    struct Category {
        std::string name;
        std::vector<std::string> features;
        std::string parent;
    };
    std::vector<Category> GetCategories() const;

protected:
    KxGenParameterArray();
    // Builds the map: nodes in index order (only the six value kinds become nodes) and categories.
    KxGenParameter* AddNode(KxGenNodeBackend* backend, const std::string& name, KxGenType type);
    void AddToCategory(const std::string& category, const std::string& feature);
    // Registers a category under `parent` (empty: top level) before its features are added.
    void AddCategory(const std::string& category, const std::string& parent);
    KxGenParameter* Find(const std::string& name) const;
    // Called by a lookup that found no node of that name: a map may add the node late (features
    // that no category lists). Returns the node added, or nullptr.
    virtual KxGenParameter* FindMissing(const std::string& name) const;

private:
    // Guards the node list, the name index and the categories (nodes are never removed, so a
    // node pointer stays valid for the life of the map).
    mutable std::mutex nodesMutex;
    std::vector<std::unique_ptr<KxGenParameter>> nodes;
    std::unordered_map<std::string, KxGenParameter*> byName;
    std::vector<Category> categories;
};
