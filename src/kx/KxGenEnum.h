#pragma once
// An enumeration node: its value as an integer or as the text of its entry.
#include "kx/KxGenParameter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KxGenEnum : public KxGenParameter {
public:
    KxGenEnum(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Enum)
    {
    }
    KxResult GetValue(std::int64_t& value) const;
    KxResult GetValue(KxString& text) const;
    KxResult SetValue(std::int64_t value);
    KxResult SetValue(const KxString& text);
    // Entries that are available now: their texts and values.
    KxResult GetEntries(std::vector<std::pair<std::string, std::int64_t>>& entries) const;
};
