// Conversions between wide text and UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace TarvoSDK {
namespace text {

// UTF-8 bytes of wide text (UTF-16 where wchar_t has 16 bits, UTF-32 otherwise). Characters
// U+DC80 to U+DCFF that stand alone are written back as the single bytes 0x80 to 0xFF they
// stand for (see Utf8ToWide); other lone surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Wide text of UTF-8 bytes. Each byte that is not part of a valid sequence becomes the lone
// surrogate U+DC00 + byte, so that WideToUtf8 gives back the original bytes (file names and
// environment values on POSIX are bytes, not always valid UTF-8).
std::wstring Utf8ToWide(std::string_view bytes);

} // namespace text
} // namespace TarvoSDK
