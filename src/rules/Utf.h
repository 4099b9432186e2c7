// Conversions between wide text and UTF-8 bytes: one implementation for the whole library (the
// INI engine's file encodings, file names, environment values, the console).
//
// Bytes that are not valid UTF-8 survive a round trip: each becomes the lone surrogate
// U+DC00 + byte in wide text, and such a surrogate standing alone is written back as its byte
// (file names and environment values on POSIX are bytes, not always valid UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace TarvoSDK {
namespace text {

// The length (1 to 4) of the valid UTF-8 sequence that starts at `bytes[at]`, with its code
// point in `cp`; 0 when the byte there starts none (a lone continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF or a sequence cut short).
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at, char32_t& cp);

// Appends the UTF-8 bytes of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Appends the wide text of UTF-8 `bytes` (UTF-16 where wchar_t has 16 bits, UTF-32 otherwise).
void AppendUtf8AsWide(std::string_view bytes, std::wstring& out);

// The same for bytes that are valid UTF-8 as a whole; false, with `out` unchanged, when they
// are not.
bool AppendValidUtf8AsWide(std::string_view bytes, std::wstring& out);
// The same into `out`, which has a cell for each byte: the number of units written, or npos
// when the bytes are not valid UTF-8 (the cells then hold nothing of use).
std::size_t DecodeValidUtf8Into(std::string_view bytes, wchar_t* out);

// Appends the UTF-8 bytes of `wide`. False, with `out` holding the bytes of the text before it,
// at the first character that UTF-8 cannot hold: a lone surrogate other than U+DC80 to U+DCFF,
// or a value past U+10FFFF.
bool AppendWideAsUtf8(std::wstring_view wide, std::string& out);

// UTF-8 bytes of wide text; characters that UTF-8 cannot hold become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Wide text of UTF-8 bytes.
std::wstring Utf8ToWide(std::string_view bytes);

} // namespace text
} // namespace TarvoSDK
