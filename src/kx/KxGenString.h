#pragma once
// A node with a text value.
#include "kx/KxGenParameter.h"

class KxGenString : public KxGenParameter {
public:
    KxGenString(KxGenNodeBackend* backend, std::string name)
        : KxGenParameter(backend, std::move(name), KxGenType::String)
    {
    }
    KxResult GetValue(KxString& value) const;
    KxResult SetValue(const KxString& value);
};
