// Conversions between numbers and value text shared by the scalar and list values of
// ConfigManager. All of them are locale-free except where a rule says otherwise.
#pragma once

#include <cstddef>
#include <string>

#include "tarvoutil/Types.h"
#include "tarvoutil/WStr.h"

namespace TarvoSDK {
namespace config {

// Decimal integer by the rules of wcstol in base 10: leading white space (iswspace), an
// optional sign, ASCII digits. Values beyond the signed 32-bit range saturate by their sign.
// `end` receives the first character after the digits, or `text` when there are none
// (result 0).
int ParseInt32(const wchar_t* text, const wchar_t** end);

// Unsigned number by the rules of wcstoul in base 10 or 16, on 32 bits: leading white space,
// an optional sign, in base 16 an optional 0x or 0X before the digits. A magnitude beyond
// 4294967295 gives 4294967295 whatever the sign; otherwise a minus sign negates modulo 2^32.
// `end` as for ParseInt32.
ULong ParseULong32(const wchar_t* text, int base, const wchar_t** end);

// True for the characters that iswspace classifies as white space.
bool IsSpace(wchar_t c);

// The user's decimal separator and where it last occurs in one text, so that a reader that
// scans a text number by number can tell, for any position, whether the rest of the text from
// there holds the separator, without searching the rest again for every number.
class SeparatorOccurrence {
public:
    // `separator` empty: the system could not tell; no text then holds it.
    SeparatorOccurrence(const wchar_t* text, const std::wstring& separator);
    // True when the text from `position` (inside the text given above) to its end holds the
    // separator as a substring.
    bool InRestFrom(const wchar_t* position) const;

private:
    const wchar_t* last_ = nullptr; // start of the last occurrence, null when none
};

// A double by the rules of wcstod: under the conventions in force for the calling thread when
// `inForce`, otherwise under the "C" conventions; no locale changes on any thread.
double ScanDouble(const wchar_t* text, wchar_t** end, bool inForce);

// The double as the float nearest to it; beyond the float range an infinity of its sign.
float ToNearestFloat(double value);

// Room for the decimal text of any 32-bit integer, signed or not, and its terminating NUL.
constexpr std::size_t kDecimalTextSize = 12;

// `value` in decimal as "%d" and "%lu" write it (a minus sign when negative, no leading zeros),
// written at the end of `buffer` and ended by NUL; returns where it begins.
const wchar_t* DecimalText(long long value, wchar_t (&buffer)[kDecimalTextSize]);

// Replaces `out` with `value` as "%f" under the "C" conventions, preceded by one blank when
// `leadingBlank`. Infinities and NaNs are written inf, -inf, nan and -nan on every platform,
// texts that read back as the same value. False (and `out` empty) when formatting failed.
bool FormatFloat(WStr& out, float value, bool leadingBlank);

} // namespace config
} // namespace TarvoSDK
