#include "kx/KxGenFloat.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenFloat::GetValue(double& value) const
{
    return backend->GetFloat(name, value);
}

KxResult KxGenFloat::SetValue(double value)
{
    return Written(backend->SetFloat(name, value));
}

KxResult KxGenFloat::GetMin(double& value) const
{
    double max = 0;
    return backend->GetFloatBounds(name, value, max);
}

KxResult KxGenFloat::GetMax(double& value) const
{
    double min = 0;
    return backend->GetFloatBounds(name, min, value);
}
