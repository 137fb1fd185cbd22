#include "kx/KxGenInteger.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenInteger::GetValue(std::int64_t& value) const
{
    return backend->GetInteger(name, value);
}

KxResult KxGenInteger::SetValue(std::int64_t value)
{
    return Written(backend->SetInteger(name, value));
}

KxResult KxGenInteger::GetMin(std::int64_t& value) const
{
    std::int64_t max = 0;
    return backend->GetIntegerBounds(name, value, max);
}

KxResult KxGenInteger::GetMax(std::int64_t& value) const
{
    std::int64_t min = 0;
    return backend->GetIntegerBounds(name, min, value);
}
