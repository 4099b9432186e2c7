// The value types of --type: their names, strict parsing of text given to `set`, and the text
// forms in which `get` shows what the typed reads return.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoutil/Types.h"

namespace tarvo_ini {

enum class ValueType { String, Int, UInt, Bool, Float, IntList, UIntList, FloatList };

// The type of a --type name ("int", "uint-list", ...); nullopt for an unknown name.
std::optional<ValueType> ValueTypeNamed(std::wstring_view name);
std::wstring_view NameOf(ValueType type);
// The names of every type, separated by '|', for messages and the help text.
std::wstring_view AllTypeNames();

// Text given for a typed value, checked and converted. Each parser accepts only text that the
// type can hold exactly and sets `problem` (a short phrase) otherwise.
std::optional<int> ParseInt(std::wstring_view text, std::wstring& problem);
std::optional<TarvoSDK::ULong> ParseUInt(std::wstring_view text, std::wstring& problem);
std::optional<bool> ParseBool(std::wstring_view text, std::wstring& problem);
std::optional<float> ParseFloat(std::wstring_view text, std::wstring& problem);
// A list: one or more numbers separated by blanks (spaces or tabs).
std::optional<std::vector<int>> ParseIntList(std::wstring_view text, std::wstring& problem);
std::optional<std::vector<TarvoSDK::ULong>> ParseUIntList(std::wstring_view text,
                                                          std::wstring& problem);
std::optional<std::vector<float>> ParseFloatList(std::wstring_view text, std::wstring& problem);

// Whether `text`, a stored value, is wholly a value of `type` as the typed reads take it;
// `problem` says why not, as a phrase that follows "which is" ("not an int (...)"). The
// library's reads are lenient ("12abc" reads as the int 12); this is the strict check of the
// tool. A bool is read as a whole number (0 false, any other true), and floats may also be inf,
// -inf, nan or -nan, which the library writes for such values. A string is any text.
bool IsWholeValue(ValueType type, std::wstring_view text, std::wstring& problem);

// Number texts for output, independent of any locale. Floats get the shortest text that reads
// back as the same float; infinities and NaN read "inf", "-inf" and "nan".
std::wstring IntText(long long value);
std::wstring FloatText(float value);
bool IsFiniteFloat(float value);

} // namespace tarvo_ini
