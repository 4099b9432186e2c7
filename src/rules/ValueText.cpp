/*
 * Reads a whole text as one number, cuts a list into its elements and writes floating-point
 * numbers back as text. Each reader first narrows the text to ASCII bytes, lets std::from_chars
 * parse them, and then demands that the parse reached the very end. The signed and floating
 * readers share signedNumberText for the sign, while WholeUInt32 handles its own prefix. Every
 * reader sets `problem` on each path, so it is meaningful after success and failure alike.
 */
#include "rules/ValueText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace TarvoSDK {
namespace text {
namespace {

// The text as ASCII bytes; false when it holds any other character (no number does).
bool toAscii(std::wstring_view text, std::string& out) {
    out.clear();
    for (wchar_t c : text) {
        // The unsigned cast turns a negative wchar_t into a large value, which is refused here
        // instead of slipping under the limit.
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
    // The '+' test catches "++5", whose first sign is already gone by now.
    if (!toAscii(text, out) || out.empty() || out[0] == '+')
        return false;
    // "+-5" has become "-5", which from_chars would accept, so `plus` has to refuse it here.
    if (out[0] == '-')
        return !plus && out.size() > 1 && out[1] != '-' && out[1] != '+';
    return true;
}

bool isListBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

template <typename Floating>
std::optional<Floating> wholeFloating(std::wstring_view text, NonFinite nonFinite,
                                      NumberTextProblem& problem) {
    // Set before any parsing, so the early returns below report it without further code.
    problem = NumberTextProblem::NotANumber;
    std::string ascii;
    if (!signedNumberText(text, ascii))
        return std::nullopt;
    Floating value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, error] = std::from_chars(ascii.data(), end, value, std::chars_format::general);
    // Tested before `error`, because from_chars moves past a number even when it is out of range:
    // "1e999" reaches the end and is OutOfRange, while "1e999x" stops early and is NotANumber.
    if (ptr != end)
        return std::nullopt;
    // "inf" and "nan" parse without an error, so refusing them takes the separate isfinite test.
    if (error != std::errc() || (nonFinite == NonFinite::Refused && !std::isfinite(value))) {
        problem = NumberTextProblem::OutOfRange;
        return std::nullopt;
    }
    problem = NumberTextProblem::None;
    return value;
}

template <typename Floating> std::wstring shortestText(Floating value) {
    // Handled before to_chars so that a NaN's sign or payload never shows in the text.
    if (std::isnan(value))
        return L"nan";
    if (std::isinf(value))
        return value < 0 ? L"-inf" : L"inf";
    // Ample room: the longest shortest form of a double, such as -2.2250738585072014e-308, has 24
    // characters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::wstring(buffer, result.ptr);
}

} // namespace

std::optional<std::int32_t> WholeInt32(std::wstring_view text, NumberTextProblem& problem) {
    problem = NumberTextProblem::NotANumber;
    std::string ascii;
    if (!signedNumberText(text, ascii))
        return std::nullopt;
    long long value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, error] = std::from_chars(ascii.data(), end, value, 10);
    if (ptr != end)
        return std::nullopt;
    // The wider type lets 2147483648 parse cleanly and fail on the range test; a number too long
    // even for long long arrives as `error`.
    if (error != std::errc() || value < INT32_MIN || value > INT32_MAX) {
        problem = NumberTextProblem::OutOfRange;
        return std::nullopt;
    }
    problem = NumberTextProblem::None;
    return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> WholeUInt32(std::wstring_view text, NumberTextProblem& problem) {
    problem = NumberTextProblem::NotANumber;
    std::string ascii;
    if (!toAscii(text, ascii) || ascii.empty())
        return std::nullopt;
    std::string_view digits = ascii;
    int base = 10;
    // "0x1F" is read as 1F in base 16 and gives 31. A bare "0x" is too short for this branch,
    // stays decimal, stops at the 'x' and is NotANumber.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars takes no sign and no prefix, so "-1", "+1" and "0x-1" fail here.
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, base);
    if (ptr != end)
        return std::nullopt;
    if (error != std::errc() || value > UINT32_MAX) {
        problem = NumberTextProblem::OutOfRange;
        return std::nullopt;
    }
    problem = NumberTextProblem::None;
    return static_cast<std::uint32_t>(value);
}

std::optional<float> WholeFloat(std::wstring_view text, NonFinite nonFinite,
                                NumberTextProblem& problem) {
    return wholeFloating<float>(text, nonFinite, problem);
}

std::optional<double> WholeDouble(std::wstring_view text, NonFinite nonFinite,
                                  NumberTextProblem& problem) {
    return wholeFloating<double>(text, nonFinite, problem);
}

// The elements are views into the caller's characters, which must outlive the result. Text that is
// empty or all blanks gives an empty list.
std::vector<std::wstring_view> ListElements(std::wstring_view text) {
    std::vector<std::wstring_view> elements;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isListBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isListBlank(text[i]))
            ++i;
        // Blanks at the end leave i equal to start, so no empty element is added: " 1  2 " gives
        // just "1" and "2".
        if (i > start)
            elements.push_back(text.substr(start, i - start));
    }
    return elements;
}

std::wstring ShortestText(float value) {
    return shortestText(value);
}

std::wstring ShortestText(double value) {
    return shortestText(value);
}

} // namespace text
} // namespace TarvoSDK
