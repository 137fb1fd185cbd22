#pragma once
// A node map held in memory: our side of the link (the communication settings), and node maps
// for tests that need no camera. Writes check the node's range and access like a camera would,
// and notify the node's sinks; the Change* operations stand for a value that changes on its own.
#include "kx/KxGenParameterArray.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KxMemoryParameterArray : public KxGenParameterArray {
public:
    KxMemoryParameterArray();
    ~KxMemoryParameterArray() override;

    // Nodes are appended in call order to the current category ("Root" until BeginCategory). A
    // category may sit inside another one that was begun before it.
    void BeginCategory(const std::string& category, const std::string& parent = {});
    KxGenInteger* AddInteger(const std::string& name, std::int64_t value, std::int64_t min, std::int64_t max);
    KxGenFloat* AddFloat(const std::string& name, double value, double min, double max);
    KxGenEnum* AddEnum(
        const std::string& name, const std::vector<std::pair<std::string, std::int64_t>>& entries, std::int64_t value);
    KxGenBoolean* AddBoolean(const std::string& name, bool value);
    KxGenString* AddString(const std::string& name, const std::string& value);
    KxGenCommand* AddCommand(const std::string& name, std::function<void()> action = {});

    // Access of a node (both true by default). A write to a read-only node fails with AccessDenied.
    void SetAccess(const std::string& name, bool readable, bool writable);
    void SetDescription(const std::string& name, const std::string& displayName, const std::string& toolTip);

    // A change "on its own" (as the camera would make it): no range or access check, sinks notified.
    // False when there is no such node of that kind.
    bool ChangeInteger(const std::string& name, std::int64_t value);
    bool ChangeFloat(const std::string& name, double value);
    bool ChangeEnum(const std::string& name, std::int64_t value);
    bool ChangeBoolean(const std::string& name, bool value);
    bool ChangeString(const std::string& name, const std::string& value);

    // Makes an integer node read its value from `source` (live values such as statistics). The
    // source is called without the map's lock held.
    void SetIntegerSource(const std::string& name, std::function<std::int64_t()> source);

    // Called after every successful write or command made through the map, with the node's name.
    void SetWriteObserver(std::function<void(const std::string&)> observer);

private:
    class Backend;
    std::unique_ptr<Backend> backend;
    std::string category = "Root";
};
