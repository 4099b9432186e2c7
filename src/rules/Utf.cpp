/*
 * Converts between wide text and UTF-8 through one encoder and one decoder, each a template whose
 * parameter decides what happens to input that cannot be converted. The public functions are thin
 * choices of that parameter: stop and report failure, write an escape, or write a replacement
 * character. Decoding relies on Utf8SequenceAt for every byte that is not ASCII, and encoding
 * relies on AppendUtf8 for what is neither an escaped byte nor unencodable. No state is kept
 * between calls.
 */
#include "rules/Utf.h"

namespace TarvoSDK {
namespace text {
namespace {

// With 16-bit units, code points from 0x10000 up are split into and joined from surrogate pairs;
// with wider units each one is a whole code point and pairs are not joined.
constexpr bool kWide16 = sizeof(wchar_t) == 2;
constexpr char32_t kReplacement = 0xFFFD;

// Starts at U+DC80 because bytes below 0x80 are ASCII and never need an escape.
bool isEscapedByte(char32_t cp) {
    return cp >= 0xDC80 && cp <= 0xDCFF;
}

// Encodes `wide`; `unencodable` decides what a character that UTF-8 cannot hold becomes and
// returns false to stop there.
template <typename Unencodable>
bool encode(std::wstring_view wide, std::string& out, Unencodable unencodable) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        auto cp = static_cast<char32_t>(wide[i]);
        if (kWide16) {
            // Where a 16-bit wchar_t is signed, the cast above extends the sign; the mask keeps
            // only the unit's own bits.
            cp &= 0xFFFF;
            // A high surrogate joins only with a low one right after it: 0xD83D 0xDE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired one falls through to the tests
            // below.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
                const char32_t low = static_cast<char32_t>(wide[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low < 0xE000) {
                    AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // Must follow the pairing above, or the low half of a real pair could be taken for an
        // escaped byte. Alone, U+DCE9 becomes the byte 0xE9.
        if (isEscapedByte(cp))
            out.push_back(static_cast<char>(cp - 0xDC00));
        else if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
            if (!unencodable(out))
                return false;
        } else
            AppendUtf8(out, cp);
    }
    return true;
}

// Writes the wide text of UTF-8 `bytes` from `to` on, which has a cell for each byte (ASCII
// needs one unit per byte, the rest never needs more), and returns the end. A byte that starts
// no valid sequence becomes its escape when `kEscape`; otherwise the decoding stops there and
// returns null.
template <bool kEscape> wchar_t* decodeUtf8Into(std::string_view bytes, wchar_t* to) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            *to++ = static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceAt(bytes, i, cp);
        if (length == 0) {
            if (!kEscape)
                return nullptr;
            *to++ = static_cast<wchar_t>(0xDC00 + b0);
            ++i;
            continue;
        }
        i += length;
        // The inverse of the joining in encode: 0x1F600 leaves 0xF600, which splits into 0xD83D
        // and 0xDE00. Four bytes become two units, so the cells suffice.
        if (kWide16 && cp >= 0x10000) {
            cp -= 0x10000;
            *to++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
            *to++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *to++ = static_cast<wchar_t>(cp);
        }
    }
    return to;
}

// Appends the wide text of UTF-8 `bytes` as decodeUtf8Into writes it; false, with `out` as it
// was, where that stops.
template <bool kEscape> bool decodeUtf8(std::string_view bytes, std::wstring& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    wchar_t* const end = decodeUtf8Into<kEscape>(bytes, out.data() + start);
    // A string's data() is not null, so even empty input yields a non-null end, and null can only
    // mean invalid bytes.
    if (!end) {
        out.resize(start);
        return false;
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return true;
}

} // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more. `at`
// must lie within `bytes`, which is not checked, and `cp` may hold a partial value after a return
// of 0.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    std::size_t extra = 0;
    char32_t least = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and bytes from 0xF5 up only values
    // past U+10FFFF, so no branch takes them.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
        least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + extra >= bytes.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto bk = static_cast<unsigned char>(bytes[at + k]);
        if ((bk & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (bk & 0x3F);
    }
    // Catches what the byte patterns let through: E0 80 80 gives 0, below its least value 0x800;
    // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return extra + 1;
}

// U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. A surrogate would be
// written as three bytes without complaint, so encode filters those out first.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf8AsWide(std::string_view bytes, std::wstring& out) {
    decodeUtf8<true>(bytes, out);
}

bool AppendValidUtf8AsWide(std::string_view bytes, std::wstring& out) {
    return decodeUtf8<false>(bytes, out);
}

std::size_t DecodeValidUtf8Into(std::string_view bytes, wchar_t* out) {
    const wchar_t* const end = decodeUtf8Into<false>(bytes, out);
    return end ? static_cast<std::size_t>(end - out) : std::string_view::npos;
}

bool AppendWideAsUtf8(std::wstring_view wide, std::string& out) {
    return encode(wide, out, [](std::string&) { return false; });
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    // The callback never returns false, so encode runs to the end and its result needs no check.
    encode(wide, out, [](std::string& bytes) {
        AppendUtf8(bytes, kReplacement);
        return true;
    });
    return out;
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    AppendUtf8AsWide(bytes, out);
    return out;
}

} // namespace text
} // namespace TarvoSDK
