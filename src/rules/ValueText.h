// The strict text forms of typed values: text that is wholly one number of a type, or a list of
// them, and nothing else. The manager's reads are lenient (they take the 12 of "12abc"); the
// tool and the C interface, which must tell a caller that a stored text is not a value of the
// type, read by these rules instead, and write numbers that every reader takes back exactly.
// No locale is ever consulted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TarvoSDK {
namespace text {

// Why a text is not wholly a number of a type.
enum class NumberTextProblem {
    None,
    NotANumber, // any other character, nothing at all, or a sign where none may stand
    OutOfRange, // a number that the type cannot hold (or, where refused, an infinity or NaN)
};

// An optional "+" or "-" and decimal digits, within the signed 32-bit range.
std::optional<std::int32_t> WholeInt32(std::wstring_view text, NumberTextProblem& problem);

// Decimal digits, or "0x" / "0X" and hexadecimal digits, within the unsigned 32-bit range. No
// sign.
std::optional<std::uint32_t> WholeUInt32(std::wstring_view text, NumberTextProblem& problem);

// Whether the words inf, infinity and nan (any case, after an optional sign) are numbers.
enum class NonFinite { Refused, Accepted };

// An optional sign and a decimal number with a full stop and an exponent, each optional (2,
// -0.5, 1e-7); with NonFinite::Accepted also an infinity or a NaN, as the library writes them.
// Rounded to the nearest value of the type; a magnitude beyond its range is out of range.
std::optional<float> WholeFloat(std::wstring_view text, NonFinite nonFinite,
                                NumberTextProblem& problem);
std::optional<double> WholeDouble(std::wstring_view text, NonFinite nonFinite,
                                  NumberTextProblem& problem);

// The elements of a list: the runs of characters between blanks (spaces and tabs); blanks at
// either end and several in a row separate nothing more.
std::vector<std::wstring_view> ListElements(std::wstring_view text);

// The shortest text that reads back as the same number ("0.1", "1e-07", "-2"); infinities and
// NaNs as "inf", "-inf" and "nan".
std::wstring ShortestText(float value);
std::wstring ShortestText(double value);

} // namespace text
} // namespace TarvoSDK
