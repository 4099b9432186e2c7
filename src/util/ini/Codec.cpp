#include "util/ini/Codec.h"

#include <algorithm>
#include <cstring>

#include "os/System.h"
#include "rules/Utf.h"
#include "util/ini/LineBreakScan.h"

namespace TarvoSDK {
namespace ini {
namespace {

constexpr bool kWide16 = sizeof(wchar_t) == 2;
constexpr bool kBigEndianHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// The characters of the whole units of UTF-16 `bytes` written from `to` on, which has a cell
// for each unit: the number written.
std::size_t decodeUtf16Into(std::string_view bytes, bool bigEndian, wchar_t* to) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    // Each unit as a character of its own, in loops that the compiler vectorises.
    if (kWide16 && !bigEndian) {
        if (units)
            std::memcpy(to, p, units * 2);
    } else if (bigEndian) {
        for (std::size_t i = 0; i < units; ++i)
            to[i] = static_cast<wchar_t>((p[2 * i] << 8) | p[2 * i + 1]);
    } else {
        for (std::size_t i = 0; i < units; ++i)
            to[i] = static_cast<wchar_t>((p[2 * i + 1] << 8) | p[2 * i]);
    }
    if (kWide16)
        return units;
    // Where wchar_t holds a whole code point, a surrogate pair is one character: combined in
    // place, and the text cut to what was written.
    unsigned surrogates = 0;
    for (std::size_t i = 0; i < units; ++i)
        surrogates |= (static_cast<unsigned>(to[i]) & 0xF800u) == 0xD800u ? 1u : 0u;
    if (surrogates == 0)
        return units;
    std::size_t written = 0;
    for (std::size_t i = 0; i < units; ++i) {
        auto u = static_cast<char32_t>(to[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const auto low = static_cast<char32_t>(to[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        to[written++] = static_cast<wchar_t>(u);
    }
    return written;
}

void decodeUtf16(std::string_view bytes, bool bigEndian, std::wstring& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size() / 2);
    out.resize(start + decodeUtf16Into(bytes, bigEndian, out.data() + start));
    if (bytes.size() % 2)
        out.push_back(static_cast<wchar_t>(0xFFFD)); // a stray last byte
}

bool encodeUtf16(std::wstring_view text, bool bigEndian, std::string& out) {
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    for (const wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        if (kWide16)
            cp &= 0xFFFF;
        if (cp > 0x10FFFF)
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return true;
}

// Appends plain ASCII bytes as they are; false (nothing appended) when a byte is not ASCII.
bool widenAscii(std::string_view bytes, std::wstring& out) {
    unsigned high = 0;
    for (const char c : bytes)
        high |= static_cast<unsigned char>(c);
    if (high >= 0x80)
        return false;
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    wchar_t* to = &out[start];
    for (const char c : bytes)
        *to++ = static_cast<wchar_t>(c);
    return true;
}

bool narrowAscii(std::wstring_view text, std::string& out) {
    std::uint32_t high = 0;
    for (const wchar_t c : text)
        high |= static_cast<std::uint32_t>(c);
    if (high >= 0x80)
        return false;
    for (const wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return true;
}

bool isValidUtf8(std::string_view bytes, bool& allAscii) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    allAscii = true;
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t block = 0;
            std::memcpy(&block, p + i, 8);
            if ((block & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        allAscii = false;
        // Two-byte sequences (the letters of most European languages) and three-byte ones
        // (most other characters of the first plane: dashes, the euro sign, CJK) are checked
        // here; the general check takes the rest.
        if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        if ((p[i] & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            const unsigned cp =
                ((p[i] & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            if (cp >= 0x800 && (cp < 0xD800 || cp >= 0xE000)) {
                i += 3;
                continue;
            }
        }
        char32_t cp = 0;
        const std::size_t length = text::Utf8SequenceAt(bytes, i, cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// isValidUtf8 for the bytes of one line, most of which are short and mix ASCII letters with a
// few sequences: each byte is taken as it comes, without the tries of eight ASCII bytes at a
// time that pay only on long runs of ASCII. Each sequence is checked as the standard's table of
// well-formed UTF-8 has it (no overlong form, no surrogate, nothing beyond U+10FFFF).
bool isValidUtf8Line(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto continues = [&](std::size_t at) { return (p[at] & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead < 0xC2)
            return false; // a continuation byte, or the lead of an overlong pair
        if (lead < 0xE0) {
            if (i + 1 >= n || !continues(i + 1))
                return false;
            i += 2;
            continue;
        }
        if (lead < 0xF0) {
            // E0 needs A0..BF next (no overlong form), ED 80..9F (no surrogate).
            const unsigned least = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned most = lead == 0xED ? 0x9F : 0xBF;
            if (i + 2 >= n || p[i + 1] < least || p[i + 1] > most || !continues(i + 2))
                return false;
            i += 3;
            continue;
        }
        if (lead < 0xF5) {
            // F0 needs 90..BF next (no overlong form), F4 80..8F (at most U+10FFFF).
            const unsigned least = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned most = lead == 0xF4 ? 0x8F : 0xBF;
            if (i + 3 >= n || p[i + 1] < least || p[i + 1] > most || !continues(i + 2) ||
                !continues(i + 3))
                return false;
            i += 4;
            continue;
        }
        return false;
    }
    return true;
}

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The lines of `bytes`, in order: `visit(line)` for the text of each, `breaks(run)` for each
// run of CR and LF between them. A line break is the same byte in UTF-8 and in every ANSI code
// page, and never part of a character in either.
template <typename Visit, typename Breaks>
void forEachLine(std::string_view bytes, Visit visit, Breaks breaks) {
    const std::size_t n = bytes.size();
    std::size_t at = 0;
    while (at < n) {
        std::size_t end = at;
        while (end < n && !isLineBreak(bytes[end]))
            ++end;
        if (end > at)
            visit(bytes.substr(at, end - at));
        at = end;
        while (at < n && isLineBreak(bytes[at]))
            ++at;
        if (at > end)
            breaks(bytes.substr(end, at - end));
    }
}

// The offset of the first CR or LF at or after `i` (n when there is none), eight bytes at a
// time.
std::size_t lineEnd(const char* p, std::size_t i, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t lf = word ^ (kOnes * '\n');
        const std::uint64_t cr = word ^ (kOnes * '\r');
        if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs)
            break;
    }
    while (i < n && !isLineBreak(p[i]))
        ++i;
    return i;
}

// True when some line of `bytes` is valid UTF-8 with a non-ASCII character. One pass: ASCII is
// skipped eight bytes at a time, and a line is checked from its first non-ASCII byte on (what
// comes before it in the line is ASCII).
bool hasValidNonAsciiLine(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t block = 0;
            std::memcpy(&block, p + i, 8);
            if ((block & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // The rest of this line decides.
        bool valid = true;
        while (i < n && !isLineBreak(bytes[i])) {
            char32_t cp = 0;
            const std::size_t length = p[i] < 0x80 ? 1 : text::Utf8SequenceAt(bytes, i, cp);
            if (length == 0) {
                valid = false;
                i = lineEnd(bytes.data(), i, n);
                break;
            }
            i += length;
        }
        if (valid)
            return true;
    }
    return false;
}

void decodeAnsi(std::string_view bytes, std::wstring& out) {
    // The code page is asked only for text beyond ASCII, which every code page shares.
    if (!widenAscii(bytes, out))
        os::Current().AnsiToWide(bytes, out);
}

// BOM-less UTF-8: valid lines as UTF-8, the others in the ANSI code page.
void decodeUtf8Lines(std::string_view bytes, std::wstring& out) {
    if (text::AppendValidUtf8AsWide(bytes, out))
        return;
    const auto line = [&](std::string_view text) {
        if (!text::AppendValidUtf8AsWide(text, out))
            decodeAnsi(text, out);
    };
    forEachLine(bytes, line, [&](std::string_view run) { widenAscii(run, out); });
}

// The part beyond ASCII of a BOM-less UTF-8 line, bytes [start, end) of it from its first byte
// beyond ASCII on, when the line is valid UTF-8: its text written from `out` on, which has a
// cell for each byte, and the number of units; npos when the line is not valid UTF-8. The line
// is checked in pieces: the bytes before `start`, the part as it is decoded, and the bytes
// after the part. Valid pieces make a valid line; a line that is valid but cut inside a
// sequence fails the first piece and takes the check of the whole line.
std::size_t decodeValidUtf8Part(std::string_view line, std::size_t start, std::size_t end,
                                wchar_t* out) {
    bool allAscii = true;
    if (!isValidUtf8(line.substr(0, start), allAscii) || !isValidUtf8(line.substr(end), allAscii))
        return std::string_view::npos;
    return text::DecodeValidUtf8Into(line.substr(start, end - start), out);
}

} // namespace

std::string_view ByteOrderMark(Encoding e) {
    switch (e) {
    case Encoding::Utf8Bom:
        return std::string_view("\xEF\xBB\xBF", 3);
    case Encoding::Utf16Le:
        return std::string_view("\xFF\xFE", 2);
    case Encoding::Utf16Be:
        return std::string_view("\xFE\xFF", 2);
    default:
        return {};
    }
}

std::optional<Encoding> MarkedEncoding(std::string_view bytes) {
    for (const Encoding e : {Encoding::Utf8Bom, Encoding::Utf16Le, Encoding::Utf16Be}) {
        const std::string_view bom = ByteOrderMark(e);
        if (bytes.substr(0, bom.size()) == bom)
            return e;
    }
    return std::nullopt;
}

Encoding EncodingOfUnmarked(const Utf8Census& census, const os::TextConventions& conventions) {
    if (census.invalidLine)
        return census.validNonAscii ? Encoding::Utf8 : Encoding::Ansi;
    return !census.nonAscii && conventions.asciiIsAnsi ? Encoding::Ansi : Encoding::Utf8;
}

Encoding DetectEncoding(std::string_view bytes, const os::TextConventions& conventions) {
    if (const std::optional<Encoding> marked = MarkedEncoding(bytes))
        return *marked;
    bool allAscii = true;
    Utf8Census census;
    census.invalidLine = !isValidUtf8(bytes, allAscii);
    census.nonAscii = !allAscii;
    census.validNonAscii = census.invalidLine && hasValidNonAsciiLine(bytes);
    return EncodingOfUnmarked(census, conventions);
}

bool ReadsAsUtf8(Encoding e, std::string_view line) {
    return (e == Encoding::Utf8 || e == Encoding::Utf8Bom) && isValidUtf8Line(line);
}

Encoding LineEncoding(Encoding e, std::string_view line) {
    return e == Encoding::Utf8 && !isValidUtf8Line(line) ? Encoding::Ansi : e;
}

void DecodeAppend(Encoding e, std::string_view bytes, std::wstring& out) {
    switch (e) {
    case Encoding::Utf8:
        decodeUtf8Lines(bytes, out);
        break;
    case Encoding::Utf8Bom:
        text::AppendUtf8AsWide(bytes, out);
        break;
    case Encoding::Utf16Le:
        decodeUtf16(bytes, false, out);
        break;
    case Encoding::Utf16Be:
        decodeUtf16(bytes, true, out);
        break;
    case Encoding::Ansi:
        decodeAnsi(bytes, out);
        break;
    }
}

std::u16string_view UnitsOf(Encoding e, std::string_view bytes, std::vector<char16_t>& buffer) {
    const std::size_t units = bytes.size() / 2;
    if (buffer.size() < units)
        buffer.resize(units);
    char16_t* to = buffer.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool bigEndian = e == Encoding::Utf16Be;
    if (bigEndian == kBigEndianHost) {
        if (units)
            std::memcpy(to, p, units * 2);
    } else {
        for (std::size_t i = 0; i < units; ++i)
            to[i] = static_cast<char16_t>(bigEndian ? (p[2 * i] << 8) | p[2 * i + 1]
                                                    : (p[2 * i + 1] << 8) | p[2 * i]);
    }
    return std::u16string_view(to, units);
}

bool EncodeAppend(Encoding e, std::wstring_view text, std::string& out) {
    if ((e == Encoding::Ansi || e == Encoding::Utf8 || e == Encoding::Utf8Bom) &&
        narrowAscii(text, out))
        return true;
    const std::size_t start = out.size();
    bool encoded = false;
    switch (e) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        encoded = TarvoSDK::text::AppendWideAsUtf8(text, out);
        break;
    case Encoding::Utf16Le:
        encoded = encodeUtf16(text, false, out);
        break;
    case Encoding::Utf16Be:
        encoded = encodeUtf16(text, true, out);
        break;
    case Encoding::Ansi:
        encoded = os::Current().WideToAnsi(text, out);
        break;
    }
    if (encoded) {
        std::wstring back;
        DecodeAppend(e, std::string_view(out).substr(start), back);
        encoded = back == text;
    }
    if (!encoded)
        out.resize(start);
    return encoded;
}

Encoding NewFileEncoding(const os::TextConventions& conventions) {
    return conventions.newFileUtf16 ? Encoding::Utf16Le : Encoding::Utf8;
}

LineBreak NewFileLineBreak(const os::TextConventions& conventions) {
    return conventions.crlf ? LineBreak::CrLf : LineBreak::Lf;
}

std::optional<Encoding> EncodingAsRead(Encoding written, std::string_view bytes,
                                       const os::TextConventions& conventions) {
    if (!ByteOrderMark(written).empty())
        return written;
    const Encoding detected = DetectEncoding(bytes, conventions);
    if (detected == written)
        return written;
    std::wstring asWritten;
    std::wstring asDetected;
    DecodeAppend(written, bytes, asWritten);
    DecodeAppend(detected, bytes, asDetected);
    if (asWritten != asDetected)
        return std::nullopt;
    return detected;
}

std::size_t DecodeUnitsInto(Encoding e, std::string_view line, std::size_t first, std::size_t count,
                            wchar_t* out) {
    if (!AsciiIsBytes(e)) {
        // UTF-16 reads the same in part as in its whole line; a part that would run past the
        // line is left to DecodeUnits.
        if ((first + count) * 2 > line.size())
            return std::string_view::npos;
        return decodeUtf16Into(line.substr(first * 2, count * 2), e == Encoding::Utf16Be, out);
    }
    // Plain ASCII widens as it is, eight bytes at a time where it can.
    const char* from = line.data() + first;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t block = 0;
        std::memcpy(&block, from + i, 8);
        if ((block & 0x8080808080808080ull) != 0)
            break;
        for (std::size_t k = 0; k < 8; ++k)
            out[i + k] = static_cast<wchar_t>(from[i + k]);
    }
    for (; i < count && static_cast<unsigned char>(from[i]) < 0x80; ++i)
        out[i] = static_cast<wchar_t>(from[i]);
    if (i == count)
        return count;
    if (e != Encoding::Utf8)
        return std::string_view::npos;
    const std::size_t rest = decodeValidUtf8Part(line, first + i, first + count, out + i);
    return rest == std::string_view::npos ? rest : i + rest;
}

void DecodeUnits(Encoding e, std::string_view line, std::size_t first, std::size_t count,
                 std::wstring& out) {
    if (AsciiIsBytes(e)) {
        out.resize(count);
        const std::size_t decoded = DecodeUnitsInto(e, line, first, count, out.data());
        if (decoded != std::string_view::npos) {
            out.resize(decoded);
            return;
        }
    }
    // Part of a line reads in the encoding of the whole line (a line of a UTF-8 file that is
    // not valid UTF-8 reads in the ANSI code page, however valid this part may be).
    const std::size_t unit = UnitBytes(e);
    out.clear();
    DecodeAppend(LineEncoding(e, line), std::string_view(line.data() + first * unit, count * unit),
                 out);
}

std::size_t CountLineFeeds(Encoding e, std::string_view bytes, std::size_t from) {
    if (UnitBytes(e) == 1)
        return CountFeedBytes(bytes.data(), from, bytes.size());
    const std::size_t last = bytes.size() - (bytes.size() - from) % 2;
    return CountFeedUnits(bytes.data(), from, last, e == Encoding::Utf16Be);
}

std::string LineBreakBytes(Encoding e, LineBreak lineBreak) {
    const std::wstring_view text = lineBreak == LineBreak::CrLf ? L"\r\n"
                                   : lineBreak == LineBreak::Lf ? L"\n"
                                                                : L"\r";
    std::string out;
    EncodeAppend(e, text, out);
    return out;
}

} // namespace ini
} // namespace TarvoSDK
