#include "kx/KxGenStateStack.h"

KxGenStateStack::KxGenStateStack(KxGenParameterArray* parameters) : parameters(parameters) {}

KxGenStateStack::~KxGenStateStack()
{
    if (!parameters)
        return;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        parameters->SetEnumValue(KxString(it->first), it->second);
}

KxResult KxGenStateStack::SetEnumValue(const KxString& name, std::int64_t value)
{
    if (!parameters)
        return {KxResult::Failed, "No node map"};
    std::int64_t old = 0;
    KxResult r = parameters->GetEnumValue(name, old);
    if (r.IsFailure())
        return r;
    r = parameters->SetEnumValue(name, value);
    if (r.IsOK())
        saved.emplace_back(name.GetUnicode(), old);
    return r;
}

KxResult KxGenStateStack::SetEnumValue(const KxString& name, const KxString& text)
{
    if (!parameters)
        return {KxResult::Failed, "No node map"};
    std::int64_t old = 0;
    KxResult r = parameters->GetEnumValue(name, old);
    if (r.IsFailure())
        return r;
    r = parameters->SetEnumValue(name, text);
    if (r.IsOK())
        saved.emplace_back(name.GetUnicode(), old);
    return r;
}
