#pragma once
// A node with a true-or-false value.
#include "kx/KxGenParameter.h"

class KxGenBoolean : public KxGenParameter {
public:
    KxGenBoolean(KxGenNodeBackend* backend, std::string name)
        : KxGenParameter(backend, std::move(name), KxGenType::Boolean)
    {
    }
    KxResult GetValue(bool& value) const;
    KxResult SetValue(bool value);
};
