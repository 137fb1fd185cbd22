#include "kx/KxGenBoolean.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenBoolean::GetValue(bool& value) const
{
    return backend->GetBoolean(name, value);
}

KxResult KxGenBoolean::SetValue(bool value)
{
    return Written(backend->SetBoolean(name, value));
}
