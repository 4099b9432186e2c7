// The ANSI code page and the platform's choices for new text files.
#pragma once

#include <string>
#include <string_view>

namespace TarvoSDK {
namespace os {

// Appends the wide text of bytes in the ANSI code page (the system's on Windows,
// Windows-1252 on POSIX).
void AnsiToWide(std::string_view bytes, std::wstring& out);

// Appends the ANSI bytes of `text`. False when a character has no exact form in the code page
// (nothing is then appended that should be used).
bool WideToAnsi(std::wstring_view text, std::string& out);

// The platform's text file conventions.
struct TextConventions {
    bool newFileUtf16; // new files: UTF-16LE with BOM (Windows) or UTF-8 without BOM (POSIX)
    bool crlf;         // line breaks of new files: CRLF (Windows) or LF (POSIX)
    bool asciiIsAnsi;  // a BOM-less file of plain ASCII counts as ANSI (Windows) or UTF-8
};
TextConventions PlatformTextConventions();

} // namespace os
} // namespace TarvoSDK
