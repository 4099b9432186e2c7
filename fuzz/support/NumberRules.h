// The number-text rules of ConfigManager, read plainly from their description, for the fuzz
// targets to compare against: each leaves the conversion of one number to the C library.
#pragma once

#include <string>
#include <vector>

#include "tarvoutil/Types.h"

namespace tarvo_fuzz {

// wcstol in base 10, saturated to the signed 32-bit range (0 for text without a number).
int ReadInt(const wchar_t* text, const wchar_t** end);

// wcstoul in base 10 or 16 on 32 bits: white space, a sign, the digits (base 16: after an
// optional 0x). A magnitude beyond 32 bits is 4294967295 with either sign; a minus sign
// negates modulo 2^32. `end` is `text` when there is no number.
TarvoSDK::ULong ReadUnsigned(const wchar_t* text, int base, const wchar_t** end);

// Unsigned-number text: numbers separated by white space, white space allowed at both ends,
// each decimal or hexadecimal after 0x and followed by white space or the end. Returns 1 when
// the whole text is valid; `count` counts every number read, `values` (when given) receives
// the first `capacity` of them.
int ScanUnsignedList(const wchar_t* text, int& count, std::vector<TarvoSDK::ULong>* values,
                     int capacity);

// wcstod under the "C" conventions (this process never selects another locale).
double ReadDouble(const wchar_t* text, const wchar_t** end);

// The text that a float is written as: "%f" of the value widened, or inf, -inf, nan, -nan.
std::wstring FloatText(float value);

} // namespace tarvo_fuzz
