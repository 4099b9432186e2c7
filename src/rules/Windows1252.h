// The Windows-1252 code page, the ANSI code page of BOM-less, non-UTF-8 files on POSIX.
#pragma once

#include <string>
#include <string_view>

namespace TarvoSDK {
namespace text {

// Appends the characters of Windows-1252 bytes. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// value, as on Windows, so every byte sequence converts both ways without loss.
void Windows1252ToWide(std::string_view bytes, std::wstring& out);

// Appends the Windows-1252 bytes of `text`; false when a character has no byte.
bool WideToWindows1252(std::wstring_view text, std::string& out);

} // namespace text
} // namespace TarvoSDK
