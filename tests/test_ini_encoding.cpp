// Encodings of INI files: every encoding is read and round-tripped, rewrites keep encoding, BOM
// and line breaks, and no character is lost to an encoding.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/CodePage.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;

namespace {

std::string Utf16(std::u16string_view text, bool bigEndian, bool bom = true) {
    std::string bytes;
    if (bom)
        bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        bytes.push_back(bigEndian ? hi : lo);
        bytes.push_back(bigEndian ? lo : hi);
    }
    return bytes;
}

bool AnsiIs1252() {
    std::string bytes;
    return TarvoSDK::os::WideToAnsi(L"\u20AC\u00E4", bytes) && bytes == "\x80\xE4";
}

struct EncodingCase {
    const char* name;
    std::string before;      // holds k = "ä€😀" (or what the code page has)
    std::wstring value;      // what k reads
    std::string after;       // after writing n = "ü"
    bool needsAnsi1252;
};

const std::wstring kRich = L"\u00E4\u20AC\U0001F600";

std::vector<EncodingCase> Cases() {
    return {
        {"utf16le_bom", Utf16(u"[s]\r\nk=\u00E4\u20AC\U0001F600\r\n", false), kRich,
         Utf16(u"[s]\r\nk=\u00E4\u20AC\U0001F600\r\nn=\u00FC\r\n", false), false},
        {"utf16be_bom", Utf16(u"[s]\nk=\u00E4\u20AC\U0001F600\n", true), kRich,
         Utf16(u"[s]\nk=\u00E4\u20AC\U0001F600\nn=\u00FC\n", true), false},
        {"utf8_bom", "\xEF\xBB\xBF[s]\r\nk=\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\n", kRich,
         "\xEF\xBB\xBF[s]\r\nk=\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\nn=\xC3\xBC\r\n", false},
        {"utf8", "[s]\nk=\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\n", kRich,
         "[s]\nk=\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\nn=\xC3\xBC\n", false},
        {"ansi", "[s]\nk=\xE4\x80\n", L"\u00E4\u20AC", "[s]\nk=\xE4\x80\nn=\xFC\n", true},
        // Bytes that Windows-1252 leaves undefined survive as the controls of the same value.
        {"ansi_undefined_bytes", "[s]\nk=\x81\x8D\n", L"\u0081\u008D",
         "[s]\nk=\x81\x8D\nn=\xFC\n", true},
    };
}

} // namespace

TEST(Encodings, ReadAndRoundTripped) {
    for (const EncodingCase& row : Cases()) {
        SCOPED_TRACE(row.name);
        if (row.needsAnsi1252 && !AnsiIs1252())
            continue;
        IniFile ini;
        ini.Set(row.before);
        EXPECT_EQ(Value(ini.path(), L"s", L"k"), row.value);
        EXPECT_EQ(Names(ini.path(), L"s"), L"k|");
        ASSERT_EQ(Put(ini.path(), L"s", L"n", L"\u00FC"), 1);
        EXPECT_EQ(ini.Bytes(), row.after);
        EXPECT_EQ(Value(ini.path(), L"s", L"n"), L"\u00FC");
        EXPECT_EQ(Value(ini.path(), L"s", L"k"), row.value);
        // Writing back what was read changes nothing.
        ASSERT_EQ(Put(ini.path(), L"s", L"k", row.value.c_str()), 1);
        EXPECT_EQ(ini.Bytes(), row.after);
        ASSERT_EQ(Put(ini.path(), L"s", L"n", nullptr), 1);
        EXPECT_EQ(ini.Bytes(), row.before);
    }
}

TEST(Encodings, CharacterTheCodePageLacksUpgradesTheFile) {
    // An ANSI file (not valid UTF-8) that receives a character outside its code page moves to
    // the platform's new-file encoding with all its text; nothing becomes '?'.
    if (!AnsiIs1252())
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    IniFile ini;
    ini.Set("; caf\xE9\n[s]\nk=\xE4\n");
    ASSERT_EQ(Put(ini.path(), L"s", L"greek", L"\u03A9\U0001F600"), 1);
    const auto conventions = TarvoSDK::os::PlatformTextConventions();
    const std::string expected =
        conventions.newFileUtf16
            ? Utf16(u"; caf\u00E9\n[s]\nk=\u00E4\ngreek=\u03A9\U0001F600\n", false)
            : "; caf\xC3\xA9\n[s]\nk=\xC3\xA4\ngreek=\xCE\xA9\xF0\x9F\x98\x80\n";
    EXPECT_EQ(ini.Bytes(), expected);
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"\u00E4");
    EXPECT_EQ(Value(ini.path(), L"s", L"greek"), L"\u03A9\U0001F600");
}

TEST(Encodings, AnsiTextThatWouldReadAsUtf8IsNotMisread) {
    // "Ã©" in Windows-1252 is the UTF-8 form of "é": once the last byte that is not UTF-8 goes,
    // the file would read differently, so it changes encoding instead.
    if (!AnsiIs1252())
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    IniFile ini;
    ini.Set("[s]\na=\xC3\xA9\nb=\xFF\n");
    ASSERT_EQ(Value(ini.path(), L"s", L"a"), L"\u00C3\u00A9");
    ASSERT_EQ(Put(ini.path(), L"s", L"b", nullptr), 1);
    EXPECT_EQ(Value(ini.path(), L"s", L"a"), L"\u00C3\u00A9");
    EXPECT_EQ(Names(ini.path(), L"s"), L"a|");
}

TEST(Encodings, InvalidUtf8BytesSurvive) {
    // A UTF-8 file (with BOM) holding bytes that are not UTF-8: an unrelated write keeps them,
    // and a value read with them writes back as the same bytes.
    IniFile ini;
    const std::string before = "\xEF\xBB\xBF[s]\nbad=a\xFF\xC3(\n";
    ini.Set(before);
    const std::wstring bad = Value(ini.path(), L"s", L"bad");
    ASSERT_EQ(bad.size(), 4u);
    ASSERT_EQ(Put(ini.path(), L"s", L"copy", bad.c_str()), 1);
    EXPECT_EQ(ini.Bytes(), before + "copy=a\xFF\xC3(\n");
    EXPECT_EQ(Value(ini.path(), L"s", L"copy"), bad);
}

TEST(Encodings, LoneSurrogatesInUtf16PassThrough) {
    IniFile ini;
    const std::string before = Utf16(u"[s]\nk=a\xD800z\n", false);
    ini.Set(before);
    const std::wstring value = Value(ini.path(), L"s", L"k");
    ASSERT_EQ(value.size(), 3u);
    EXPECT_EQ(static_cast<unsigned>(value[1]), 0xD800u);
    ASSERT_EQ(Put(ini.path(), L"s", L"c", value.c_str()), 1);
    EXPECT_EQ(ini.Bytes(), Utf16(u"[s]\nk=a\xD800z\nc=a\xD800z\n", false));
}

TEST(Encodings, TextUtf8CannotHoldIsNeverReplaced) {
    // A lone high surrogate has no UTF-8 form: the file either moves to UTF-16 (Windows) or the
    // write is refused (POSIX, where UTF-8 is the new-file encoding), never stored as U+FFFD.
    IniFile ini;
    ini.Set("[s]\nk=v\n");
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    const int written = Put(ini.path(), L"s", L"x", lone.c_str());
    if (TarvoSDK::os::PlatformTextConventions().newFileUtf16) {
        EXPECT_EQ(written, 1);
        EXPECT_EQ(ini.Bytes(), Utf16(u"[s]\nk=v\nx=\xD800\n", false));
        EXPECT_EQ(Value(ini.path(), L"s", L"x"), lone);
    } else {
        EXPECT_EQ(written, 0);
        EXPECT_EQ(ini.Bytes(), "[s]\nk=v\n");
    }
}

TEST(Encodings, Utf16WithoutBomIsNotDetected) {
    IniFile ini;
    ini.Set(Utf16(u"[s]\nk=v\n", false, /*bom=*/false));
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
}

TEST(Encodings, StrayLastByteOfUtf16KeepsItsMeaningWhenTextIsAdded) {
    // An odd byte count leaves half a code unit at the end, read as U+FFFD. Text added at the
    // end must not complete it to a character that changes the structure: here the byte 0x5D
    // would become "]" (little-endian, after a zero byte) and make "[t" a section.
    IniFile ini;
    const std::string before = Utf16(u"[s]\r\nk=v\r\n[t", false) + "]";
    ini.Set(before);
    EXPECT_EQ(Names(ini.path(), nullptr), L"s|");
    EXPECT_EQ(Put(ini.path(), L"new", L"n", L"1"), 1);
    EXPECT_EQ(Names(ini.path(), nullptr), L"s|new|");
    EXPECT_EQ(Value(ini.path(), L"new", L"n"), L"1");
    // The stray byte is now the character it read as; everything before it is unchanged.
    EXPECT_EQ(ini.Bytes(), Utf16(u"[s]\r\nk=v\r\n[t\uFFFD\r\n[new]\r\nn=1\r\n", false));
    // A new key in the section of the last line: that line keeps its text too.
    ini.Set(Utf16(u"[s]\r\nk=v", false) + "\x0A");
    EXPECT_EQ(Put(ini.path(), L"s", L"n", L"1"), 1);
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"v\uFFFD");
    EXPECT_EQ(Names(ini.path(), L"s"), L"k|n|");
}
