#include "config/capi/Utf8.h"

#include <cstdint>
#include <type_traits>

#include "rules/Utf.h"

namespace tarvo_capi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp < 0xE000;
}

} // namespace

bool WideFromUtf8(std::string_view bytes, std::wstring& out) {
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = TarvoSDK::text::Utf8SequenceAt(bytes, at, cp);
        if (length == 0)
            return false;
        at += length;
    }
    out.clear();
    TarvoSDK::text::AppendUtf8AsWide(bytes, out);
    return true;
}

std::string Utf8FromWide(std::wstring_view wide) {
    // The library's own encoder writes lone surrogates U+DC80..U+DCFF back as the bytes they
    // stand for, which would not be UTF-8; here every lone surrogate is a replacement.
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[i]));
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        TarvoSDK::text::AppendUtf8(out, isSurrogate(cp) || cp > 0x10FFFF ? kReplacement : cp);
    }
    return out;
}

} // namespace tarvo_capi
