// Facts of the platform that no call can change: its directory separator, whether its file
// names ignore case, and its conventions for text files.
#pragma once

namespace TarvoSDK {
namespace os {

// The platform's directory separator.
wchar_t NativeSeparator();

// Whether path comparison ignores case on this platform (Windows).
bool PathsIgnoreCase();

// The platform's text file conventions.
struct TextConventions {
    bool newFileUtf16; // new files: UTF-16LE with BOM (Windows) or UTF-8 without BOM (POSIX)
    bool crlf;         // line breaks of new files: CRLF (Windows) or LF (POSIX)
    bool asciiIsAnsi;  // a BOM-less file of plain ASCII counts as ANSI (Windows) or UTF-8
};
TextConventions PlatformTextConventions();

} // namespace os
} // namespace TarvoSDK
