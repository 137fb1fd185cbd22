#include "kx/KxGenStateStack.h"

KxGenStateStack::KxGenStateStack(KxGenParameterArray* parameters) : parameters(parameters)
{
}

KxGenStateStack::~KxGenStateStack()
{
    if (!parameters)
        return;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        parameters->SetEnumValue(KxString(it->first), it->second).Ignore();
}

namespace {

// Reads the node's current value, writes the new one, and remembers the old value when the
// write went through.
template<typename Value>
KxResult SetAndRemember(KxGenParameterArray* parameters, const KxString& name, const Value& value,
    std::vector<std::pair<std::string, std::int64_t>>& saved)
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

} // namespace

KxResult KxGenStateStack::SetEnumValue(const KxString& name, std::int64_t value)
{
    return SetAndRemember(parameters, name, value, saved);
}

KxResult KxGenStateStack::SetEnumValue(const KxString& name, const KxString& text)
{
    return SetAndRemember(parameters, name, text, saved);
}
