#include "kx/KxGenEnum.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenEnum::GetValue(std::int64_t& value) const
{
    return backend->GetEnum(name, value);
}

KxResult KxGenEnum::GetValue(KxString& text) const
{
    std::string t;
    KxResult r = backend->GetEnumText(name, t);
    if (r.IsOK())
        text = KxString(std::move(t));
    return r;
}

KxResult KxGenEnum::SetValue(std::int64_t value)
{
    return Written(backend->SetEnum(name, value));
}

KxResult KxGenEnum::SetValue(const KxString& text)
{
    return Written(backend->SetEnumText(name, text.GetUnicode()));
}

KxResult KxGenEnum::GetEntries(std::vector<std::pair<std::string, std::int64_t>>& entries) const
{
    return backend->GetEnumEntries(name, entries);
}
