#include "kx/KxGenString.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenString::GetValue(KxString& value) const
{
    std::string t;
    KxResult r = backend->GetString(name, t);
    if (r.IsOK())
        value = KxString(std::move(t));
    return r;
}

KxResult KxGenString::SetValue(const KxString& value)
{
    return Written(backend->SetString(name, value.GetUnicode()));
}
