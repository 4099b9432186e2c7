// Windows: the system's ANSI code page; new files are UTF-16LE with BOM, with CRLF.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include <climits>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

void RealSystem::AnsiToWide(std::string_view bytes, std::wstring& out) {
    std::size_t done = 0;
    // Converted in pieces that an int can count. A piece ends after a line feed where there is
    // one, which is never the second byte of a character pair.
    while (done < bytes.size()) {
        std::size_t piece = bytes.size() - done;
        if (piece > (INT_MAX / 2)) {
            const std::size_t limit = INT_MAX / 2;
            const std::size_t lf = bytes.rfind('\n', done + limit - 1);
            piece = (lf != std::string_view::npos && lf >= done) ? lf + 1 - done : limit;
        }
        const char* from = bytes.data() + done;
        const int n = static_cast<int>(piece);
        const int need = ::MultiByteToWideChar(CP_ACP, 0, from, n, nullptr, 0);
        if (need <= 0)
            return;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(need));
        ::MultiByteToWideChar(CP_ACP, 0, from, n, &out[start], need);
        done += piece;
    }
}

bool RealSystem::WideToAnsi(std::wstring_view text, std::string& out) {
    if (text.empty())
        return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX / 4))
        return false;
    const int n = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int need = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, nullptr, 0,
                                           nullptr, &usedDefault);
    if (need <= 0 || usedDefault)
        return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(need));
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, &out[start], need, nullptr,
                          &usedDefault);
    if (usedDefault)
        return false;
    // The conversion must come back to the same text (no look-alike replacements).
    std::wstring back;
    AnsiToWide(std::string_view(out).substr(start), back);
    return back == text;
}

TextConventions PlatformTextConventions() {
    return {true, true, true};
}

} // namespace os
} // namespace TarvoSDK
