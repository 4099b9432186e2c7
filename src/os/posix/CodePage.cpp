// POSIX: the ANSI code page is Windows-1252; new files are UTF-8 without BOM, with LF.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include "rules/Windows1252.h"

namespace TarvoSDK {
namespace os {

void RealSystem::AnsiToWide(std::string_view bytes, std::wstring& out) {
    text::Windows1252ToWide(bytes, out);
}

bool RealSystem::WideToAnsi(std::wstring_view text, std::string& out) {
    return text::WideToWindows1252(text, out);
}

TextConventions PlatformTextConventions() {
    return {false, false, false};
}

} // namespace os
} // namespace TarvoSDK
