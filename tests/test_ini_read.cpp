// Reads of the INI engine: how a file is parsed, defaults, name lists and buffer sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tarvoutil/MemoryTesting.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;

namespace {

struct ReadCase {
    const char* name;
    const char* file;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* defaultValue;
    const wchar_t* expected;
};

// One file per row; "<" stands for the default coming back.
const ReadCase kReadCases[] = {
    {"plain", "[s]\nk=v\n", L"s", L"k", L"d", L"v"},
    {"blanks_around_names_and_value", "[ s ]\n\t k \t=  v  w \x1A\n", L"s", L"k", L"d", L"v  w"},
    {"names_given_with_blanks", "[s]\nk=v\n", L" s\t", L"  k ", L"d", L"v"},
    {"first_equals_splits", "[s]\nk=a=b\n", L"s", L"k", L"d", L"a=b"},
    {"empty_value_is_not_default", "[s]\nk=\n", L"s", L"k", L"d", L""},
    {"double_quotes_go", "[s]\nk=\" a b \"\n", L"s", L"k", L"d", L" a b "},
    {"single_quotes_go", "[s]\nk='x'\n", L"s", L"k", L"d", L"x"},
    {"mixed_quotes_stay", "[s]\nk=\"x'\n", L"s", L"k", L"d", L"\"x'"},
    {"lone_quote_stays", "[s]\nk=\"\n", L"s", L"k", L"d", L"\""},
    {"inner_quotes_stay", "[s]\nk=a\"b\"\n", L"s", L"k", L"d", L"a\"b\""},
    {"no_inline_comments", "[s]\nk=v ; c # d\n", L"s", L"k", L"d", L"v ; c # d"},
    {"hash_is_no_comment", "[s]\n#k=2\n", L"s", L"#k", L"d", L"2"},
    {"semicolon_key_reads_by_full_name", "[s]\n;k=1\n", L"s", L";k", L"d", L"1"},
    {"semicolon_key_is_not_k", "[s]\n;k=1\n", L"s", L"k", L"d", L"d"},
    {"line_without_equals_is_not_readable", "[s]\nk\n", L"s", L"k", L"d", L"d"},
    {"empty_key_name", "[s]\n=v\n", L"s", L"", L"d", L"v"},
    {"ascii_case", "[SeC]\nKeY=v\n", L"sEc", L"kEy", L"d", L"v"},
    {"non_ascii_case", "[\xC3\x84rger]\n\xC3\xA4=v\n", L"\u00E4RGER", L"\u00C4", L"d", L"v"},
    {"first_duplicate_key_wins", "[s]\nk=1\nK=2\n", L"s", L"k", L"d", L"1"},
    {"later_copy_of_section_read", "[s]\na=1\n[t]\n[S]\nb=2\n", L"s", L"b", L"d", L"2"},
    {"earlier_copy_wins", "[s]\nb=1\n[s]\nb=2\n", L"s", L"b", L"d", L"1"},
    {"name_to_last_bracket", "[a]b] tail\nk=v\n", L"a]b", L"k", L"d", L"v"},
    {"text_after_bracket_ignored", "[s] ; note\nk=v\n", L"s", L"k", L"d", L"v"},
    {"header_without_bracket_stays_in_section", "[s]\n[t\nk=v\n", L"s", L"k", L"d", L"v"},
    {"header_without_bracket_is_a_key", "[s]\n[t=1\n", L"s", L"[t", L"d", L"1"},
    {"lines_before_first_section_unreachable", "k=v\n[s]\n", L"", L"k", L"d", L"d"},
    {"empty_section_name", "k=pre\n[]\nk=v\n", L"", L"k", L"d", L"v"},
    {"cr_only_lines", "[s]\rk=v\ro=w", L"s", L"o", L"d", L"w"},
    {"crlf_lines", "[s]\r\nk=v\r\n", L"s", L"k", L"d", L"v"},
    {"last_line_without_break", "[s]\nk=v", L"s", L"k", L"d", L"v"},
    {"missing_section", "[s]\nk=v\n", L"t", L"k", L"d", L"d"},
    {"missing_key", "[s]\nk=v\n", L"s", L"x", L"d", L"d"},
    {"null_default", "[s]\n", L"s", L"x", nullptr, L""},
    {"default_trailing_spaces_go", "[s]\n", L"s", L"x", L" one two  ", L" one two"},
    {"default_trailing_tab_stays", "[s]\n", L"s", L"x", L"a\t", L"a\t"},
    {"default_quotes_go", "[s]\n", L"s", L"x", L"\"q\"", L"q"},
};

} // namespace

class ReadTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, ReadsValueOrDefault) {
    const ReadCase& row = GetParam();
    IniFile ini;
    ini.Set(row.file);
    EXPECT_EQ(Value(ini.path(), row.section, row.key, row.defaultValue), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadTable, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(Read, NulInsideAFileIsText) {
    // A NUL byte in a value cuts the value read, not the file: later keys stay readable.
    IniFile ini;
    ini.Set(std::string("[s]\nk=a\0b\nz=1\n", 14));
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"a");
    EXPECT_EQ(Value(ini.path(), L"s", L"z"), L"1");
}

TEST(Read, MissingFileGivesDefaultAndCreatesNothing) {
    IniFile ini;
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"dflt"), L"dflt");
    EXPECT_EQ(Names(ini.path(), nullptr), L"");
    EXPECT_EQ(Names(ini.path(), L"s"), L"");
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(Value(L"", L"s", L"k", L"dflt"), L"dflt");
}

TEST(Read, FolderInPlaceOfFileGivesDefault) {
    IniFile ini;
    fs::create_directory(fs::path(ini.path()));
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"dflt"), L"dflt");
}

TEST(NameLists, KeysInFileOrderWithoutHiddenOrEmptyNames) {
    IniFile ini;
    ini.Set("[s]\nb=1\n; comment\n;hidden=1\nbare\n=empty\na=2\nB=3\n#h=4\n[t]\nc=5\n[S]\nd=6\n");
    EXPECT_EQ(Names(ini.path(), L"s"), L"b|a|B|#h|d|");
    EXPECT_EQ(Names(ini.path(), L"T"), L"c|");
    EXPECT_EQ(Names(ini.path(), L"none"), L"");
}

TEST(NameLists, SectionsInFileOrderWithCopiesWithoutNameless) {
    IniFile ini;
    ini.Set("pre=1\n[b]\n[]\n[ a ]\n[B]\n[a]b]\n");
    EXPECT_EQ(Names(ini.path(), nullptr), L"b|a|B|a]b|");
    // A null section with a key also gives the section names; the key is ignored.
    TarvoSDK::Array<wchar_t> buffer(8);
    const auto n =
        TarvoSDK::Util::GetPrivateProfileStringW(nullptr, L"k", L"d", buffer, ini.c_str());
    EXPECT_EQ(ListText(buffer.Data(), n), L"b|a|B|a]b|");
}

TEST(NameLists, SectionWithoutKeysIgnoresDefault) {
    IniFile ini;
    ini.Set("[s]\n; nothing\n");
    const FixedRead read = ReadFixed(L"s", nullptr, L"default", 10, ini.path());
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(read.cells.substr(0, 2), std::wstring(2, L'\0'));
}

// Fixed buffers: values cut to size - 1; lists whole when they fit with their final NUL, else
// cut to size - 2 with two NULs. The sentinels around the buffer must survive.
struct SizeCase {
    const char* name;
    const wchar_t* section; // null: section list
    const wchar_t* key;     // null: key list
    TarvoSDK::ULong size;
    TarvoSDK::ULong count;
    std::wstring cells; // the first `size` cells; \x7F is a cell left untouched
};

class FixedBufferSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(FixedBufferSizes, CutsAndTerminates) {
    const SizeCase& row = GetParam();
    IniFile ini;
    ini.Set("[ab]\nk1=abc\nk2=x\n[cd]\n[e]\n");
    const FixedRead read = ReadFixed(row.section, row.key, L"", row.size, ini.path());
    EXPECT_TRUE(read.guardsIntact);
    EXPECT_EQ(read.count, row.count);
    EXPECT_EQ(read.cells, row.cells);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rows, FixedBufferSizes,
    testing::Values(SizeCase{"value_0", L"ab", L"k1", 0, 0, L""},
                    SizeCase{"value_1", L"ab", L"k1", 1, 0, L"\0"s},
                    SizeCase{"value_2", L"ab", L"k1", 2, 1, L"a\0"s},
                    SizeCase{"value_3", L"ab", L"k1", 3, 2, L"ab\0"s},
                    SizeCase{"value_exact", L"ab", L"k1", 4, 3, L"abc\0"s},
                    SizeCase{"default_cut", L"ab", L"none", 3, 0, L"\0\x7F\x7F"s},
                    SizeCase{"keys_0", L"ab", nullptr, 0, 0, L""},
                    SizeCase{"keys_1", L"ab", nullptr, 1, 0, L"\0"s},
                    SizeCase{"keys_2", L"ab", nullptr, 2, 0, L"\0\0"s},
                    SizeCase{"keys_3", L"ab", nullptr, 3, 1, L"k\0\0"s},
                    SizeCase{"keys_name_without_room", L"ab", nullptr, 5, 3, L"k1\0\0\x7F"s},
                    SizeCase{"keys_one_short", L"ab", nullptr, 6, 4, L"k1\0k\0\0"s},
                    SizeCase{"keys_exact", L"ab", nullptr, 7, 6, L"k1\0k2\0\0"s},
                    SizeCase{"sections_0", nullptr, nullptr, 0, 0, L""},
                    SizeCase{"sections_1", nullptr, nullptr, 1, 0, L"\0"s},
                    SizeCase{"sections_2", nullptr, nullptr, 2, 0, L"\0\0"s},
                    SizeCase{"sections_3", nullptr, nullptr, 3, 1, L"a\0\0"s},
                    SizeCase{"sections_one_short", nullptr, nullptr, 8, 6, L"ab\0cd\0\0\0"s},
                    SizeCase{"sections_exact", nullptr, nullptr, 9, 8, L"ab\0cd\0e\0\0"s},
                    SizeCase{"empty_key_list", L"cd", nullptr, 4, 0, L"\0\0\x7F\x7F"s}),
    [](const testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

TEST(CharacterBuffer, HoldsWholeTextWithRoomForTerminator) {
    IniFile ini;
    ini.Set("[s]\nk=value\n[t]\n");
    TarvoSDK::Array<wchar_t> buffer(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini.c_str()), 5u);
    EXPECT_EQ(buffer.LengthUsed(), 6u);
    EXPECT_EQ(std::wstring(buffer.Data()), L"value");

    // Replaces what it held; an absent key still leaves a non-null, terminated text.
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"x", L"", buffer, ini.c_str()), 0u);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Data()[0], L'\0');
    EXPECT_GE(buffer.LengthUsed(), 1u);

    TarvoSDK::Array<wchar_t> fresh(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"t", nullptr, L"", fresh, ini.c_str()), 0u);
    ASSERT_NE(fresh.Data(), nullptr);
    EXPECT_EQ(fresh.LengthUsed(), 2u);
    EXPECT_EQ(fresh.Data()[0], L'\0');
    EXPECT_EQ(fresh.Data()[1], L'\0');

    TarvoSDK::Array<wchar_t> missing(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileSectionNamesW(missing, L""), 0u);
    ASSERT_NE(missing.Data(), nullptr);
    EXPECT_EQ(missing.Data()[0], L'\0');
}

// One buffer through reads of other lengths, as the thread's read buffer is reused: each read
// leaves exactly its text and terminators, whatever the read before it left in the cells.
TEST(CharacterBuffer, ReuseLeavesExactlyEachText) {
    IniFile ini;
    ini.Set("[s]\nlong=abcdefghijklmnop\nshort=xy\nempty=\n[t]\n[u]\nk=1\n");
    struct Step {
        const wchar_t* section;
        const wchar_t* key; // null: key list
        TarvoSDK::ULong count;
        std::wstring cells; // the whole used length
    };
    const Step steps[] = {
        {L"s", L"short", 2, std::wstring(L"xy\0", 3)},
        {L"s", L"long", 16, std::wstring(L"abcdefghijklmnop\0", 17)},
        {L"s", L"short", 2, std::wstring(L"xy\0", 3)},
        {L"s", L"long", 16, std::wstring(L"abcdefghijklmnop\0", 17)},
        {L"t", nullptr, 0, std::wstring(L"\0\0", 2)},
        {L"s", nullptr, 17, std::wstring(L"long\0short\0empty\0\0", 18)},
        {L"s", L"empty", 0, std::wstring(L"\0", 1)},
        {L"u", nullptr, 2, std::wstring(L"k\0\0", 3)},
        {L"s", L"absent", 0, std::wstring(L"\0", 1)},
    };
    TarvoSDK::Array<wchar_t> buffer(8);
    for (const Step& step : steps) {
        const auto n = TarvoSDK::Util::GetPrivateProfileStringW(step.section, step.key, L"", buffer,
                                                                ini.c_str());
        ASSERT_NE(buffer.Data(), nullptr);
        EXPECT_EQ(n, step.count);
        EXPECT_EQ(std::wstring(buffer.Data(), buffer.LengthUsed()), step.cells)
            << "after the read of " << Narrow(step.key ? step.key : L"(key list)");
    }
}

TEST(CharacterBuffer, ListUsedLengthSizesAWholeFixedRead) {
    IniFile ini;
    ini.Set("[s]\nalpha=1\nBeta=2\n");
    TarvoSDK::Array<wchar_t> buffer(8);
    const auto n =
        TarvoSDK::Util::GetPrivateProfileStringW(L"s", nullptr, L"", buffer, ini.c_str());
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(buffer.LengthUsed(), 12u);
    const FixedRead read = ReadFixed(L"s", nullptr, L"",
                                     static_cast<TarvoSDK::ULong>(buffer.LengthUsed()), ini.path());
    EXPECT_EQ(read.count, n);
    EXPECT_EQ(ListText(read.cells.data(), read.cells.size()), L"alpha|Beta||");
}

TEST(CharacterBuffer, OneMegabyteValue) {
    IniFile ini;
    std::string big(1 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 97)
        big[i] = static_cast<char>('a' + i % 26);
    ini.Set("[s]\nbig=" + big + "\nafter=1\n");
    TarvoSDK::Array<wchar_t> buffer(8);
    ASSERT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"big", L"", buffer, ini.c_str()),
              big.size());
    EXPECT_EQ(buffer.LengthUsed(), big.size() + 1);
    EXPECT_EQ(Narrow(std::wstring_view(buffer.Data(), big.size())), big);
    EXPECT_EQ(buffer.Data()[big.size()], L'\0');
    EXPECT_EQ(Value(ini.path(), L"s", L"after"), L"1");
}

TEST(CharacterBuffer, FailedGrowthReturnsZero) {
    IniFile ini;
    ini.Set("[s]\nk=value\n");
    TarvoSDK::Array<wchar_t> buffer(8);
    TarvoSDK::Util::MemoryTesting::Reset();
    TarvoSDK::Util::MemoryTesting::SetOutOfMemoryReturns(true);
    TarvoSDK::Util::MemoryTesting::FailAllocations(0, 1);
    const auto n = TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini.c_str());
    const auto reports = TarvoSDK::Util::MemoryTesting::OutOfMemoryReports();
    TarvoSDK::Util::MemoryTesting::Reset();
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(reports, 1u);
    // The next read works.
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini.c_str()), 5u);
}

// With every allocation of the platform heap failing, reads into fixed buffers and writes work
// as usual: the engine takes nothing from that heap. A character buffer that cannot grow calls
// the platform's out-of-memory hook, whose exception reaches the caller (the manager lets it
// pass on, and its start-up relies on that); the engine is none the worse for it.
TEST(CharacterBuffer, PlatformHeapOutOfMemoryInEachProfileFunction) {
    namespace seam = TarvoSDK::Util::MemoryTesting;
    IniFile ini;
    ini.Set("[s]\nk=value\n");
    TarvoSDK::Array<wchar_t> buffer(8);
    seam::Reset();
    seam::FailAllocations(0, UINT64_MAX);
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"value");
    EXPECT_EQ(Put(ini.path(), L"s", L"n", L"1"), 1);
    const auto reportsOfFixedReadsAndWrites = seam::OutOfMemoryReports();
    EXPECT_THROW(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini.c_str()),
                 std::bad_alloc);
    EXPECT_THROW(TarvoSDK::Util::GetPrivateProfileSectionNamesW(buffer, ini.c_str()),
                 std::bad_alloc);
    const auto reports = seam::OutOfMemoryReports();
    seam::Reset();
    EXPECT_EQ(reportsOfFixedReadsAndWrites, 0u);
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(ini.Bytes(), "[s]\nk=value\nn=1\n");
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini.c_str()), 5u);
    EXPECT_EQ(Names(ini.path(), nullptr), L"s|");
}

TEST(Read, NullAndEmptyArgumentsAreDefined) {
    IniFile ini;
    ini.Set("[s]\nk=v\n");
    wchar_t buffer[8] = {L'\x7F'};
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", nullptr, 8, ini.c_str()),
              0u);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"d", buffer, 8, nullptr), 1u);
    EXPECT_EQ(std::wstring(buffer), L"d");
    TarvoSDK::Array<wchar_t> array(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileSectionNamesW(array, nullptr), 0u);
}
