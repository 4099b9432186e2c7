#include "fuzz/support/FuzzInput.h"

namespace tarvo_fuzz {

wchar_t WideCharOf(std::uint8_t byte) {
    if (byte < 0x80)
        return static_cast<wchar_t>(byte);
    static const std::uint32_t kSpecial[] = {
        0x00A0, 0x0085, 0x1680, 0x2000, 0x2003, 0x2028, 0x2029, 0x202F, // white space (some)
        0x3000, 0xFEFF, 0x200B, 0x0660, 0x0669, 0x06F5, 0xFF10, 0xFF19, // and digits
        0x00B2, 0x2070, 0x00E4, 0x00C4, 0x00DF, 0x03C2, 0x03C3, 0x03A3, // and letters
        0x0130, 0x0131, 0x212A, 0x00B5, 0x20AC, 0x0080, 0x009F, 0x00FF,
        0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xDC80, 0xDCFF, 0xFFFD, 0xFFFF, // surrogates, specials
        0x002C, 0x066B, 0x066C, 0x2396, 0x00B7, 0x2212, 0xFE63, 0xFF0B, // separators, signs
    };
    constexpr std::size_t kCount = sizeof kSpecial / sizeof kSpecial[0];
    std::uint32_t c = kSpecial[(byte - 0x80u) % kCount];
    // Above the special set: characters beyond the BMP where wchar_t holds them whole.
    if (byte >= 0x80 + 2 * kCount && sizeof(wchar_t) == 4)
        c = 0x1F600u + (byte & 0x0Fu);
    return static_cast<wchar_t>(c);
}

} // namespace tarvo_fuzz
