#include "kx/KxOptionalFeatures.h"

namespace kx {

namespace {

// The node's value when the node exists and reads; no value otherwise.
template<typename T, typename Node> std::optional<T> ReadNode(const Node* node)
{
    T value{};
    if (node && node->GetValue(value).IsOK())
        return value;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> ReadInteger(const KxGenParameterArray& parameters, const KxString& name)
{
    return ReadNode<std::int64_t>(parameters.GetInteger(name));
}

std::optional<double> ReadFloat(const KxGenParameterArray& parameters, const KxString& name)
{
    return ReadNode<double>(parameters.GetFloat(name));
}

std::optional<bool> ReadBoolean(const KxGenParameterArray& parameters, const KxString& name)
{
    return ReadNode<bool>(parameters.GetBoolean(name));
}

std::optional<std::string> ReadString(const KxGenParameterArray& parameters, const KxString& name)
{
    if (const auto text = ReadNode<KxString>(parameters.GetString(name)))
        return text->GetUnicode();
    return std::nullopt;
}

std::optional<std::int64_t> ReadEnum(const KxGenParameterArray& parameters, const KxString& name)
{
    return ReadNode<std::int64_t>(parameters.GetEnum(name));
}

std::optional<std::string> ReadEnumText(const KxGenParameterArray& parameters, const KxString& name)
{
    if (const auto text = ReadNode<KxString>(parameters.GetEnum(name)))
        return text->GetUnicode();
    return std::nullopt;
}

void WriteInteger(KxGenParameterArray& parameters, const KxString& name, std::int64_t value)
{
    parameters.SetIntegerValue(name, value).Ignore();
}

void WriteFloat(KxGenParameterArray& parameters, const KxString& name, double value)
{
    parameters.SetFloatValue(name, value).Ignore();
}

void WriteBoolean(KxGenParameterArray& parameters, const KxString& name, bool value)
{
    parameters.SetBooleanValue(name, value).Ignore();
}

void WriteString(KxGenParameterArray& parameters, const KxString& name, const KxString& value)
{
    parameters.SetStringValue(name, value).Ignore();
}

void WriteEnum(KxGenParameterArray& parameters, const KxString& name, std::int64_t value)
{
    parameters.SetEnumValue(name, value).Ignore();
}

void WriteEnumText(KxGenParameterArray& parameters, const KxString& name, const KxString& text)
{
    parameters.SetEnumValue(name, text).Ignore();
}

void Execute(KxGenParameterArray& parameters, const KxString& name)
{
    parameters.ExecuteCommand(name).Ignore();
}

} // namespace kx
