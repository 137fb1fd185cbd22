#pragma once
// Reads and writes of features that a camera may lack. A read gives no value when the feature is
// missing, of another kind, or cannot be read now. A write is fire-and-forget: a missing, refused
// or unwritable feature is simply skipped, and the caller goes on as if it had been written.
#include "kx/KxGenParameterArray.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

std::optional<std::int64_t> ReadInteger(const KxGenParameterArray& parameters, const KxString& name);
std::optional<double> ReadFloat(const KxGenParameterArray& parameters, const KxString& name);
std::optional<bool> ReadBoolean(const KxGenParameterArray& parameters, const KxString& name);
std::optional<std::string> ReadString(const KxGenParameterArray& parameters, const KxString& name);
// An enumeration's value, and the text of its entry.
std::optional<std::int64_t> ReadEnum(const KxGenParameterArray& parameters, const KxString& name);
std::optional<std::string> ReadEnumText(const KxGenParameterArray& parameters, const KxString& name);

void WriteInteger(KxGenParameterArray& parameters, const KxString& name, std::int64_t value);
void WriteFloat(KxGenParameterArray& parameters, const KxString& name, double value);
void WriteBoolean(KxGenParameterArray& parameters, const KxString& name, bool value);
void WriteString(KxGenParameterArray& parameters, const KxString& name, const KxString& value);
// An enumeration by value, and by the text of an entry.
void WriteEnum(KxGenParameterArray& parameters, const KxString& name, std::int64_t value);
void WriteEnumText(KxGenParameterArray& parameters, const KxString& name, const KxString& text);
void Execute(KxGenParameterArray& parameters, const KxString& name);

} // namespace kx
