#pragma once
// A node with a 64-bit integer value and bounds.
#include "kx/KxGenParameter.h"

#include <cstdint>

class KxGenInteger : public KxGenParameter {
public:
    KxGenInteger(KxGenNodeBackend* backend, std::string name)
        : KxGenParameter(backend, std::move(name), KxGenType::Integer)
    {
    }
    KxResult GetValue(std::int64_t& value) const;
    KxResult SetValue(std::int64_t value);
    KxResult GetMin(std::int64_t& value) const;
    KxResult GetMax(std::int64_t& value) const;
};
