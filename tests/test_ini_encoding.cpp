// Encodings of INI files: every encoding is read and round-tripped, rewrites keep encoding, BOM
// and line breaks, and no character is lost to an encoding.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/Platform.h"
#include "os/System.h"
#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"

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
    return TarvoSDK::os::Real().WideToAnsi(L"\u20AC\u00E4", bytes) && bytes == "\x80\xE4";
}

struct EncodingCase {
    const char* name;
    std::string before; // holds k = "ä€😀" (or what the code page has)
    std::wstring value; // what k reads
    std::string after;  // after writing n = "ü"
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
        {"ansi_undefined_bytes", "[s]\nk=\x81\x8D\n", L"\u0081\u008D", "[s]\nk=\x81\x8D\nn=\xFC\n",
         true},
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

// BOM-less files that are UTF-8 in part: each line that is valid UTF-8 reads as UTF-8, each
// other line in the ANSI code page, whatever the other lines hold; new lines are UTF-8 once a
// line beyond ASCII is UTF-8, else ANSI. Untouched lines keep their bytes.
TEST(Encodings, MixedFilesReadLineByLine) {
    if (!AnsiIs1252())
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    struct Row {
        const char* name;
        std::string before;
        std::vector<std::pair<std::wstring, std::wstring>> values; // of section s
        std::string added;                                         // by writing n = "ü"
    };
    const std::wstring u = L"\u00FC";
    const std::wstring size = L"Gr\u00F6\u00DF"
                              L"e";
    const Row rows[] = {
        {"utf8_with_a_stray_byte",
         "[s]\na=\xC3\xBC\nb=x\xFF\n",
         {{L"a", u}, {L"b", L"x\u00FF"}},
         "n=\xC3\xBC\n"},
        {"utf8_with_an_ansi_line",
         "[s]\na=\xC3\xBC\nGr\xF6\xDF"
         "e=gro\xDF\n",
         {{L"a", u}, {size, L"gro\u00DF"}},
         "n=\xC3\xBC\n"},
        {"ansi_line_first",
         "[s]\r\nGr\xF6\xDF"
         "e=1\r\na=\xC3\xBC\r\n",
         {{size, L"1"}, {L"a", u}},
         "n=\xC3\xBC\r\n"},
        // A line that is not valid UTF-8 reads in the code page whole, its UTF-8 included.
        {"utf8_and_a_stray_byte_in_one_line",
         "[s]\na=\xC3\xBC\xFF\nb=\xC3\xBC\n",
         {{L"a", L"\u00C3\u00BC\u00FF"}, {L"b", u}},
         "n=\xC3\xBC\n"},
        // Bytes that are valid UTF-8 read as UTF-8, whatever their neighbours.
        {"valid_utf8_beside_ansi",
         "[s]\na=\xC3\xA9\nb=\xFF\n",
         {{L"a", L"\u00E9"}, {L"b", L"\u00FF"}},
         "n=\xC3\xBC\n"},
        {"ansi_only", "[s]\na=\xFC\nb=\xE9\n", {{L"a", u}, {L"b", L"\u00E9"}}, "n=\xFC\n"},
        {"ascii_and_ansi", "[s]\na=1\nb=\xFC\n", {{L"a", L"1"}, {L"b", u}}, "n=\xFC\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IniFile ini;
        ini.Set(row.before);
        const auto expectValues = [&] {
            for (const auto& [key, value] : row.values)
                EXPECT_EQ(Value(ini.path(), L"s", key.c_str()), value) << Narrow(key);
        };
        expectValues();
        ASSERT_EQ(Put(ini.path(), L"s", L"n", u.c_str()), 1);
        EXPECT_EQ(ini.Bytes(), row.before + row.added);
        expectValues();
        EXPECT_EQ(Value(ini.path(), L"s", L"n"), u);
        // Writing back what was read changes nothing; the delete gives the old bytes.
        for (const auto& [key, value] : row.values)
            ASSERT_EQ(Put(ini.path(), L"s", key.c_str(), value.c_str()), 1);
        ASSERT_EQ(Put(ini.path(), L"s", L"n", nullptr), 1);
        EXPECT_EQ(ini.Bytes(), row.before);
    }
}

// A UTF-8 file with one stray byte that receives a character the ANSI code page cannot hold:
// the character goes in as UTF-8, and no other byte of the file changes (the whole file read
// as ANSI and moved to another encoding would turn every "ü" into "Ã¼").
TEST(Encodings, CharacterBeyondTheCodePageLeavesAUtf8FileAsItIs) {
    IniFile ini;
    const std::string before = "; f\xC3\xBCr alle\n[s]\nu=\xC3\xBC\nstray=x\xFF\n";
    ini.Set(before);
    EXPECT_EQ(Value(ini.path(), L"s", L"u"), L"\u00FC");
    ASSERT_EQ(Put(ini.path(), L"s", L"greek", L"\u03A9\U0001F600"), 1);
    EXPECT_EQ(ini.Bytes(), before + "greek=\xCE\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(Value(ini.path(), L"s", L"u"), L"\u00FC");
    EXPECT_EQ(Value(ini.path(), L"s", L"greek"), L"\u03A9\U0001F600");
    // The line of the stray byte, changed, is written in UTF-8.
    ASSERT_EQ(Put(ini.path(), L"s", L"stray", L"\u00FC"), 1);
    EXPECT_EQ(ini.Bytes(), "; f\xC3\xBCr alle\n[s]\nu=\xC3\xBC\nstray=\xC3\xBC\n"
                           "greek=\xCE\xA9\xF0\x9F\x98\x80\n");
}

// Another program (in the Windows build the system's own WritePrivateProfileStringW) writes one
// key in ANSI into a UTF-8 file: that line reads as it was meant, and so does every other one.
TEST(Encodings, ForeignAnsiLineInAUtf8File) {
    if (!AnsiIs1252())
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    IniFile ini;
    ini.Set("[s]\r\nu=\xC3\xBC\r\n");
    const std::wstring size = L"Gr\u00F6\u00DF"
                              L"e";
    ASSERT_EQ(Value(ini.path(), L"s", L"u"), L"\u00FC");
    if (tarvo_test::platform::reference::Available()) {
        ASSERT_EQ(tarvo_test::platform::reference::WriteString(L"s", size.c_str(), L"gro\u00DF",
                                                               ini.c_str()),
                  1);
        ASSERT_NE(ini.Bytes().find("Gr\xF6\xDF"
                                   "e=gro\xDF"),
                  std::string::npos)
            << ini.Bytes();
    } else {
        ini.Set(ini.Bytes() + "Gr\xF6\xDF"
                              "e=gro\xDF\r\n");
    }
    EXPECT_EQ(Value(ini.path(), L"s", L"u"), L"\u00FC");
    EXPECT_EQ(Value(ini.path(), L"s", size.c_str()), L"gro\u00DF");
    EXPECT_EQ(Names(ini.path(), L"s"), L"u|" + size + L"|");
    // Our next writes keep that line and add UTF-8.
    const std::string foreign = ini.Bytes();
    ASSERT_EQ(Put(ini.path(), L"s", L"n", L"\u00FC"), 1);
    EXPECT_EQ(ini.Bytes(), foreign + "n=\xC3\xBC\r\n");
    EXPECT_EQ(Value(ini.path(), L"s", size.c_str()), L"gro\u00DF");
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
