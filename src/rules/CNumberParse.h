// Reading doubles by the rules of wcstod under the "C" numeric conventions, without any locale.
#pragma once

namespace TarvoSDK {
namespace text {

// Skips leading white space, then reads an optional sign and a decimal number (digits, an
// optional full stop and fraction, an optional exponent), a hexadecimal number after 0x (with
// an optional binary exponent), an infinity or a NaN, the longest prefix that fits. `end`, when
// given, receives the first character after the number, or `text` itself when none was found
// (result 0.0). Magnitudes too large give an infinity of the right sign, too small a zero.
double ParseDoubleC(const wchar_t* text, const wchar_t** end);

} // namespace text
} // namespace TarvoSDK
