/*
 * Converts text to typed values and back, and names the value types. The public parsers hand the
 * text to the library's whole-number and whole-float readers and turn a refusal into a phrase in
 * `problem`, which they leave untouched on success. The list parsers run the matching element
 * parser through one template. IsWholeValue reuses the same pieces for stored text but follows
 * other rules for bools and for non-finite floats.
 */
#include "ValueTypes.h"

#include <cmath>
#include <cstdint>

#include "Text.h"
#include "rules/StartupRules.h"
#include "rules/ValueText.h"

namespace tarvo_ini {
namespace {

struct TypeName {
    ValueType type;
    const wchar_t* name;
};

// Both name lookups search this table. AllTypeNames spells the same names out in a literal of its
// own, so a new type has to be added in both places.
constexpr TypeName kTypeNames[] = {
    {ValueType::String, L"string"},      {ValueType::Int, L"int"},
    {ValueType::UInt, L"uint"},          {ValueType::Bool, L"bool"},
    {ValueType::Float, L"float"},        {ValueType::IntList, L"int-list"},
    {ValueType::UIntList, L"uint-list"}, {ValueType::FloatList, L"float-list"},
};

// Splits the text and passes each element to `parse`, stopping at the first refusal, so the caller
// gets the whole list or nothing. `parse` has the signature of the single-value parsers: a view
// and a problem string in, an optional out.
template <typename T, typename Parse>
std::optional<std::vector<T>> parseList(std::wstring_view text, std::wstring& problem,
                                        Parse parse) {
    const std::vector<std::wstring_view> elements = TarvoSDK::text::ListElements(text);
    // Text without elements is refused here, because the loop below would otherwise accept it as
    // an empty list.
    if (elements.empty()) {
        problem = L"a list needs at least one number";
        return std::nullopt;
    }
    std::vector<T> values;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::wstring elementProblem;
        const std::optional<T> value = parse(elements[i], elementProblem);
        if (!value) {
            // Positions count from 1 for the reader: the int list "1 x 3" gives "element 2 ('x'):
            // not an int (...)".
            problem = L"element " + std::to_wstring(i + 1) + L" ('" + std::wstring(elements[i]) +
                      L"'): " + elementProblem;
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

// A float in decimal or exponent form; unless `finiteOnly`, also inf and nan (as the library
// writes them).
std::optional<float> parseFloat(std::wstring_view text, bool finiteOnly, std::wstring& problem) {
    using TarvoSDK::text::NonFinite;
    // WholeFloat reports through `why` the reason for a refusal; it is looked at only when no
    // value came back.
    TarvoSDK::text::NumberTextProblem why = TarvoSDK::text::NumberTextProblem::None;
    const std::optional<float> value = TarvoSDK::text::WholeFloat(
        text, finiteOnly ? NonFinite::Refused : NonFinite::Accepted, why);
    if (value)
        return value;
    if (why == TarvoSDK::text::NumberTextProblem::OutOfRange)
        problem = finiteOnly ? L"out of the float range, or not a finite number"
                             : L"out of the float range";
    else
        problem = L"not a float (a decimal number with a full stop, such as 2.5 or -1e3)";
    return std::nullopt;
}

// Fixes finiteOnly to false, which gives the two-argument form that parseList expects. ParseFloat
// is its counterpart for text given by the user and refuses inf and nan.
std::optional<float> parseStoredFloat(std::wstring_view text, std::wstring& problem) {
    return parseFloat(text, /*finiteOnly=*/false, problem);
}

} // namespace

std::optional<ValueType> ValueTypeNamed(std::wstring_view name) {
    for (const TypeName& entry : kTypeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return std::nullopt;
}

// The view points at a string literal, so it stays valid for the whole run.
std::wstring_view NameOf(ValueType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    // Reached only by a value outside the enumerators, since the table holds every one of them.
    return L"string";
}

std::wstring_view AllTypeNames() {
    return L"string|int|uint|bool|float|int-list|uint-list|float-list";
}

std::optional<int> ParseInt(std::wstring_view text, std::wstring& problem) {
    TarvoSDK::text::NumberTextProblem why = TarvoSDK::text::NumberTextProblem::None;
    if (const std::optional<std::int32_t> value = TarvoSDK::text::WholeInt32(text, why))
        return *value;
    problem = why == TarvoSDK::text::NumberTextProblem::OutOfRange
                  ? L"out of the int range (-2147483648 to 2147483647)"
                  : L"not an int (a whole decimal number such as 42 or -7)";
    return std::nullopt;
}

std::optional<TarvoSDK::ULong> ParseUInt(std::wstring_view text, std::wstring& problem) {
    TarvoSDK::text::NumberTextProblem why = TarvoSDK::text::NumberTextProblem::None;
    if (const std::optional<std::uint32_t> value = TarvoSDK::text::WholeUInt32(text, why))
        return *value;
    problem = why == TarvoSDK::text::NumberTextProblem::OutOfRange
                  ? L"out of the uint range (0 to 4294967295)"
                  : L"not a uint (a decimal number from 0 to 4294967295, or hexadecimal after 0x)";
    return std::nullopt;
}

// Accepts words as well as 1 and 0, ignoring ASCII case, but no other number: "YES" is true, while
// "2" is refused. IsWholeValue treats stored bools differently.
std::optional<bool> ParseBool(std::wstring_view text, std::wstring& problem) {
    for (const wchar_t* yes : {L"true", L"yes", L"on", L"1"}) {
        if (TarvoSDK::startup::EqualsIgnoringAsciiCase(text, yes))
            return true;
    }
    for (const wchar_t* no : {L"false", L"no", L"off", L"0"}) {
        if (TarvoSDK::startup::EqualsIgnoringAsciiCase(text, no))
            return false;
    }
    problem = L"not a bool (true, false, yes, no, on, off, 1 or 0)";
    return std::nullopt;
}

std::optional<float> ParseFloat(std::wstring_view text, std::wstring& problem) {
    return parseFloat(text, /*finiteOnly=*/true, problem);
}

std::optional<std::vector<int>> ParseIntList(std::wstring_view text, std::wstring& problem) {
    return parseList<int>(text, problem, ParseInt);
}

std::optional<std::vector<TarvoSDK::ULong>> ParseUIntList(std::wstring_view text,
                                                          std::wstring& problem) {
    return parseList<TarvoSDK::ULong>(text, problem, ParseUInt);
}

std::optional<std::vector<float>> ParseFloatList(std::wstring_view text, std::wstring& problem) {
    return parseList<float>(text, problem, ParseFloat);
}

// On success `problem` stays as the caller passed it. Single values return straight from their
// case; the list cases break out so that the type name can be put before the element's message.
bool IsWholeValue(ValueType type, std::wstring_view text, std::wstring& problem) {
    bool whole = false;
    switch (type) {
    case ValueType::String:
        return true;
    case ValueType::Int:
        return ParseInt(text, problem).has_value();
    case ValueType::UInt:
        return ParseUInt(text, problem).has_value();
    case ValueType::Bool:
        // Any int counts as a stored bool, so "7" passes here though ParseBool refuses it, and
        // "yes" fails here though ParseBool accepts it. The message from ParseInt is replaced, as
        // it would speak of an int.
        if (ParseInt(text, problem))
            return true;
        problem = L"not a bool as the library reads it (a whole number: 0 is false, any other "
                  L"number true)";
        return false;
    case ValueType::Float:
        return parseStoredFloat(text, problem).has_value();
    case ValueType::IntList:
        whole = parseList<int>(text, problem, ParseInt).has_value();
        break;
    case ValueType::UIntList:
        whole = parseList<TarvoSDK::ULong>(text, problem, ParseUInt).has_value();
        break;
    case ValueType::FloatList:
        // Uses parseStoredFloat and not ParseFloat, so that a stored list with inf or nan among
        // its elements still counts as whole.
        whole = parseList<float>(text, problem, parseStoredFloat).has_value();
        break;
    }
    // Only lists get here. The int list "1 x" ends up as "not a valid int-list: element 2 ('x'):
    // not an int (...)".
    if (!whole)
        problem = L"not a valid " + std::wstring(NameOf(type)) + L": " + problem;
    return whole;
}

std::wstring IntText(long long value) {
    return std::to_wstring(value);
}

bool IsFiniteFloat(float value) {
    return std::isfinite(value);
}

std::wstring FloatText(float value) {
    return TarvoSDK::text::ShortestText(value);
}

} // namespace tarvo_ini
