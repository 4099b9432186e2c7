// UTF-8 conversions, with the byte escapes that keep arbitrary POSIX bytes intact.
#include <gtest/gtest.h>

#include <string>

#include "rules/Utf.h"

namespace {

using TarvoSDK::text::Utf8ToWide;
using TarvoSDK::text::WideToUtf8;

// U+10348 as this platform's wchar_t spells it.
std::wstring gothicHwair() {
    if (sizeof(wchar_t) == 2)
        return std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDF48)};
    return std::wstring(1, static_cast<wchar_t>(0x10348));
}

TEST(Utf, ValidTextRoundTrips) {
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"plain ASCII", "plain ASCII"},
        {std::wstring(1, L'\0') + L"x", std::string(1, '\0') + "x"},
        {L"\u00E4\u00F6\u00FC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {L"\u20AC\uFFFD\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBF"},
        {gothicHwair(), "\xF0\x90\x8D\x88"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
}

TEST(Utf, InvalidBytesBecomeEscapesAndComeBackUnchanged) {
    const std::string cases[] = {
        "\x80",             // a continuation byte alone
        "\xC3",             // a sequence cut short at the end
        "a\xC3(b",          // ... and in the middle
        "\xC0\xAF",         // an overlong form
        "\xE0\x80\xAF",     // an overlong three-byte form
        "\xED\xA0\x80",     // an encoded surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xF5\x80\x80\x80", // a lead byte that never starts a sequence
        "\xFF\xFE",         // a byte-order mark of UTF-16, read as bytes
        "caf\xE9",          // Windows-1252 text
    };
    for (const std::string& bytes : cases) {
        const std::wstring wide = Utf8ToWide(bytes);
        for (wchar_t c : wide) {
            const auto u = static_cast<unsigned long>(c); // NOLINT(bugprone-signed-char-misuse)
            EXPECT_TRUE(u < 0x80 || (u >= 0xDC80 && u <= 0xDCFF)) << std::hex << u;
        }
        EXPECT_EQ(WideToUtf8(wide), bytes);
    }
    EXPECT_EQ(Utf8ToWide("caf\xE9"), std::wstring(L"caf") + static_cast<wchar_t>(0xDCE9));
}

TEST(Utf, LoneSurrogatesThatAreNoEscapesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), replacement);
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00))), replacement);
    EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xD800), L'x'}), replacement + "x");
    if (sizeof(wchar_t) == 4) {
        const unsigned long beyond = 0x110000;
        EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(beyond))), replacement);
    }
}

// The strict encoder (file contents): it stops at what UTF-8 cannot hold, where the lenient one
// writes U+FFFD, and both append.
TEST(Utf, StrictEncoderStopsAtTextUtf8CannotHold) {
    std::string out = "kept:";
    EXPECT_TRUE(TarvoSDK::text::AppendWideAsUtf8(L"\u00E4" + gothicHwair(), out));
    EXPECT_EQ(out, "kept:\xC3\xA4\xF0\x90\x8D\x88");
    out = "kept:";
    const std::wstring lone{L'a', static_cast<wchar_t>(0xD800), L'b'};
    EXPECT_FALSE(TarvoSDK::text::AppendWideAsUtf8(lone, out));
    EXPECT_EQ(out, "kept:a");
    out.clear();
    EXPECT_TRUE(TarvoSDK::text::AppendWideAsUtf8(Utf8ToWide("caf\xE9"), out)); // escapes are bytes
    EXPECT_EQ(out, "caf\xE9");

    std::wstring wide = L">";
    TarvoSDK::text::AppendUtf8AsWide("\xC3\xA4\x80", wide);
    EXPECT_EQ(wide, std::wstring(L">\u00E4") + static_cast<wchar_t>(0xDC80));
    char32_t cp = 0;
    EXPECT_EQ(TarvoSDK::text::Utf8SequenceAt("\xF0\x90\x8D\x88", 0, cp), 4u);
    EXPECT_EQ(cp, 0x10348u);
    EXPECT_EQ(TarvoSDK::text::Utf8SequenceAt("\xF0\x90\x8D", 0, cp), 0u); // cut short
}

} // namespace
