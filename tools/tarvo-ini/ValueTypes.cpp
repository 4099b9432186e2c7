#include "tools/tarvo-ini/ValueTypes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "tools/tarvo-ini/Text.h"

namespace tarvo_ini {
namespace {

struct TypeName {
    ValueType type;
    const wchar_t* name;
};

constexpr TypeName kTypeNames[] = {
    {ValueType::String, L"string"},      {ValueType::Int, L"int"},
    {ValueType::UInt, L"uint"},          {ValueType::Bool, L"bool"},
    {ValueType::Float, L"float"},        {ValueType::IntList, L"int-list"},
    {ValueType::UIntList, L"uint-list"}, {ValueType::FloatList, L"float-list"},
};

// The text as ASCII bytes; false when it holds any other character (no number does).
bool toAscii(std::wstring_view text, std::string& out) {
    out.clear();
    for (wchar_t c : text) {
        if (static_cast<std::uint32_t>(c) > 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// The text of a signed number as ASCII, without a leading '+' (from_chars takes only '-'):
// false when it holds other characters, nothing after the sign, or two signs.
bool signedNumberText(std::wstring_view text, std::string& out) {
    const bool plus = !text.empty() && text[0] == L'+';
    if (plus)
        text.remove_prefix(1);
    if (!toAscii(text, out) || out.empty() || out[0] == '+')
        return false;
    if (out[0] == '-')
        return !plus && out.size() > 1 && out[1] != '-' && out[1] != '+';
    return true;
}

bool isListBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Splits a list at runs of blanks; blanks at either end are allowed.
std::vector<std::wstring_view> listElements(std::wstring_view text) {
    std::vector<std::wstring_view> elements;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isListBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isListBlank(text[i]))
            ++i;
        if (i > start)
            elements.push_back(text.substr(start, i - start));
    }
    return elements;
}

template <typename T, typename Parse>
std::optional<std::vector<T>> parseList(std::wstring_view text, std::wstring& problem,
                                        Parse parse) {
    const std::vector<std::wstring_view> elements = listElements(text);
    if (elements.empty()) {
        problem = L"a list needs at least one number";
        return std::nullopt;
    }
    std::vector<T> values;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::wstring elementProblem;
        const std::optional<T> value = parse(elements[i], elementProblem);
        if (!value) {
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
    std::string ascii;
    if (signedNumberText(text, ascii)) {
        float value = 0;
        const char* end = ascii.data() + ascii.size();
        const auto [ptr, error] =
            std::from_chars(ascii.data(), end, value, std::chars_format::general);
        if (ptr == end && error == std::errc() && (!finiteOnly || std::isfinite(value)))
            return value;
        if (ptr == end) {
            problem = finiteOnly ? L"out of the float range, or not a finite number"
                                 : L"out of the float range";
            return std::nullopt;
        }
    }
    problem = L"not a float (a decimal number with a full stop, such as 2.5 or -1e3)";
    return std::nullopt;
}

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

std::wstring_view NameOf(ValueType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return L"string";
}

std::wstring_view AllTypeNames() {
    return L"string|int|uint|bool|float|int-list|uint-list|float-list";
}

std::optional<int> ParseInt(std::wstring_view text, std::wstring& problem) {
    std::string ascii;
    if (signedNumberText(text, ascii)) {
        long long value = 0;
        const char* end = ascii.data() + ascii.size();
        const auto [ptr, error] = std::from_chars(ascii.data(), end, value, 10);
        if (ptr == end && error == std::errc() && value >= std::numeric_limits<int>::min() &&
            value <= std::numeric_limits<int>::max())
            return static_cast<int>(value);
        if (ptr == end) {
            problem = L"out of the int range (-2147483648 to 2147483647)";
            return std::nullopt;
        }
    }
    problem = L"not an int (a whole decimal number such as 42 or -7)";
    return std::nullopt;
}

std::optional<TarvoSDK::ULong> ParseUInt(std::wstring_view text, std::wstring& problem) {
    std::string ascii;
    if (toAscii(text, ascii) && !ascii.empty()) {
        std::string_view digits = ascii;
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        // from_chars takes no sign and no prefix, so "-1", "+1" and "0x-1" fail here.
        std::uint64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto [ptr, error] = std::from_chars(digits.data(), end, value, base);
        if (ptr == end && error == std::errc() && value <= 0xFFFFFFFFull)
            return static_cast<TarvoSDK::ULong>(value);
        if (ptr == end) {
            problem = L"out of the uint range (0 to 4294967295)";
            return std::nullopt;
        }
    }
    problem = L"not a uint (a decimal number from 0 to 4294967295, or hexadecimal after 0x)";
    return std::nullopt;
}

std::optional<bool> ParseBool(std::wstring_view text, std::wstring& problem) {
    for (const wchar_t* yes : {L"true", L"yes", L"on", L"1"}) {
        if (EqualsIgnoringAsciiCase(text, yes))
            return true;
    }
    for (const wchar_t* no : {L"false", L"no", L"off", L"0"}) {
        if (EqualsIgnoringAsciiCase(text, no))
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
        whole = parseList<float>(text, problem, parseStoredFloat).has_value();
        break;
    }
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
    if (std::isnan(value))
        return L"nan";
    if (std::isinf(value))
        return value < 0 ? L"-inf" : L"inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::wstring(buffer, result.ptr);
}

} // namespace tarvo_ini
