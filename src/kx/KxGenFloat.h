#pragma once
// A node with a floating-point value and bounds.
#include "kx/KxGenParameter.h"

class KxGenFloat : public KxGenParameter {
public:
    KxGenFloat(KxGenNodeBackend* backend, std::string name) : KxGenParameter(backend, std::move(name), KxGenType::Float)
    {
    }
    KxResult GetValue(double& value) const;
    KxResult SetValue(double value);
    KxResult GetMin(double& value) const;
    KxResult GetMax(double& value) const;
};
