// The rules that turn an INI file name into a path, for both path styles on every platform;
// name matching and the name-list walk.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "config/manager/NameList.h"
#include "config/manager/NameMatch.h"
#include "rules/IniNameRules.h"
#include "tests/support/TestSupport.h"

using namespace TarvoSDK::config;
using tarvo_test::Narrow;

namespace {

struct NameRow {
    const wchar_t* name;
    // The expected path; "<dir>" at its start stands for the default INI directory.
    const wchar_t* path;
};

std::wstring expand(const wchar_t* pattern, const std::wstring& directory) {
    std::wstring text = pattern;
    const std::wstring marker = L"<dir>";
    if (text.compare(0, marker.size(), marker) == 0)
        text.replace(0, marker.size(), directory);
    return text;
}

void checkTable(PathStyle style, const std::wstring& directory, const std::vector<NameRow>& rows) {
    for (const NameRow& row : rows) {
        EXPECT_EQ(ComposeIniPath(row.name, directory, style), expand(row.path, directory))
            << "name: \"" << testing::PrintToString(std::wstring(row.name)) << "\"";
    }
}

TEST(IniNameRules, WindowsNames) {
    checkTable(PathStyle::Windows, L"C:\\A\\B\\L\\",
               {
                   {L"C:\\x\\a.ini", L"C:\\x\\a.ini"}, // absolute, kept exactly
                   {L"D:", L"D:.ini"},                 // a drive alone
                   {L"C:a.ini", L"C:a.ini"},           // drive-relative counts
                   {L"\\name", L"\\name.ini"},         // root-relative
                   {L"\\name.ini", L"\\name.ini"},
                   {L"\\\\srv\\share\\a", L"\\\\srv\\share\\a.ini"}, // UNC
                   {L"\\", L"\\.ini"},                               // one character, a backslash
                   {L"a.INI", L"<dir>a.INI"},                        // any case, no second ending
                   {L"a.ini.bak", L"<dir>a.ini.bak.ini"}, // ending tested at the very end
                   {L"sub/a.ini", L"<dir>sub/a.ini"},     // forward slash: relative
                   {L"/x/a.ini", L"<dir>/x/a.ini"},
                   {L"", L"<dir>.ini"},   // empty
                   {L"a", L"<dir>a.ini"}, // one character
                   {L"ab", L"<dir>ab.ini"},
                   {L"ini", L"<dir>ini.ini"}, // shorter than the ending
                   {L".ini", L"<dir>.ini"},   // exactly the ending
                   {L"a.in", L"<dir>a.in.ini"},
                   {L"a:b.ini", L"a:b.ini"}, // any second-character colon
               });
}

TEST(IniNameRules, PosixNames) {
    checkTable(PathStyle::Posix, L"/opt/app/L/",
               {
                   {L"/x/a.ini", L"/x/a.ini"},
                   {L"/x/a", L"/x/a.ini"},
                   {L"/", L"/.ini"},
                   {L"C:\\x\\a.ini", L"<dir>C:\\x\\a.ini"}, // Windows forms are relative here
                   {L"D:", L"<dir>D:.ini"},
                   {L"\\name", L"<dir>\\name.ini"},
                   {L"a.INI", L"<dir>a.INI"},
                   {L"a.ini.bak", L"<dir>a.ini.bak.ini"},
                   {L"sub/a.ini", L"<dir>sub/a.ini"},
                   {L"", L"<dir>.ini"},
                   {L"ab", L"<dir>ab.ini"},
               });
}

TEST(IniNameRules, IniEndingFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(HasIniEnding(L"x.InI"));
    // U+0130 (capital I with dot) and U+0131 (dotless i) are no "i" in the "C" conventions.
    EXPECT_FALSE(HasIniEnding(L"x.\u0130ni"));
    EXPECT_FALSE(HasIniEnding(L"x.\u0131ni"));
    EXPECT_FALSE(HasIniEnding(L"x.ini "));
}

TEST(IniNameRules, FolderOfModulePath) {
    EXPECT_EQ(FolderOf(L"C:\\A\\B\\lib.dll", PathStyle::Windows), L"C:\\A\\B\\");
    EXPECT_EQ(FolderOf(L"lib.dll", PathStyle::Windows), L"");
    EXPECT_EQ(FolderOf(L"C:\\lib.dll", PathStyle::Windows), L"C:\\");
    EXPECT_EQ(FolderOf(L"/opt/app/lib/libtarvo.so", PathStyle::Posix), L"/opt/app/lib/");
    EXPECT_EQ(FolderOf(L"/opt/app/lib/libtarvo.so", PathStyle::Windows), L"");
    EXPECT_EQ(FolderOf(L"", PathStyle::Posix), L"");
}

TEST(NameMatch, WholeNamesWithoutRegardToCase) {
    struct Row {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    };
    const Row rows[] = {
        {L"General", L"GENERAL", true}, {L"paths", L"Paths", true},   {L"", L"", true},
        {L"Path", L"Paths", false},     {L"Paths", L"Path", false},   {L"General", L"", false},
        {L"a b", L"A B", true},         {L"\u00c4", L"\u00e4", true}, // as the engine folds
        {L"[]", L"[]", true},           {L"\u00df", L"SS", false},    // no full folding
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EqualIgnoringCase(row.a, row.b), row.equal)
            << testing::PrintToString(std::wstring(row.a)) << " vs "
            << testing::PrintToString(std::wstring(row.b));
    }
    EXPECT_FALSE(EqualIgnoringCase(nullptr, L""));
    EXPECT_FALSE(EqualIgnoringCase(L"", nullptr));
}

std::vector<std::wstring> walk(const wchar_t* list, std::size_t count, std::size_t available) {
    std::vector<std::wstring> names;
    ForEachName(list, count, available, [&names](const wchar_t* name, std::size_t length) {
        EXPECT_EQ(std::wcslen(name), length);
        names.emplace_back(name);
        return true;
    });
    return names;
}

TEST(NameList, WalkStopsAtTheCount) {
    const wchar_t list[] = L"A\0B\0\0"; // count 4 excludes the final null
    EXPECT_EQ(walk(list, 4, 6), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(walk(list, 3, 6), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(walk(list, 2, 6), (std::vector<std::wstring>{L"A"}));
    EXPECT_TRUE(walk(list, 0, 6).empty());
    EXPECT_TRUE(walk(nullptr, 4, 0).empty());
}

TEST(NameList, WalkNeverLeavesTheBuffer) {
    const wchar_t cut[3] = {L'a', L'\0', L'b'}; // "b" is not terminated inside the buffer
    EXPECT_EQ(walk(cut, 10, 3), (std::vector<std::wstring>{L"a"}));
    const wchar_t none[2] = {L'x', L'y'};
    EXPECT_TRUE(walk(none, 2, 2).empty());
}

// Both ways through ListHolds: a list whose count ends at a null, and one where it does not.
TEST(NameList, ListHoldsWholeNamesOnly) {
    const wchar_t list[] = L"General\0Paths\0\0"; // count 14
    const wchar_t noFinalNull[14] = {L'G',  L'e', L'n', L'e', L'r', L'a', L'l',
                                     L'\0', L'P', L'a', L't', L'h', L's', L'x'};
    struct Row {
        const wchar_t* wanted;
        bool held;
    };
    const Row rows[] = {{L"General", true}, {L"PATHS", true}, {L"Path", false},
                        {L"Pathsx", false}, {L"Gen", false},  {L"", false}};
    for (const Row& row : rows) {
        EXPECT_EQ(ListHolds(list, 14, 16, row.wanted), row.held) << Narrow(row.wanted);
        EXPECT_EQ(ListHolds(list, 14, 14, row.wanted), row.held) << Narrow(row.wanted);
        // "Pathsx" runs to the end of the buffer: only "General" is a whole name there.
        EXPECT_EQ(ListHolds(noFinalNull, 20, 14, row.wanted),
                  std::wstring(row.wanted) == L"General")
            << Narrow(row.wanted);
    }
    EXPECT_FALSE(ListHolds(list, 0, 16, L"General"));
    EXPECT_FALSE(ListHolds(list, 14, 16, nullptr));
    EXPECT_FALSE(ListHolds(nullptr, 14, 16, L"General"));
    const wchar_t withEmpty[] = L"a\0\0b\0\0"; // an empty name inside the count
    EXPECT_TRUE(ListHolds(withEmpty, 5, 6, L""));
    EXPECT_TRUE(ListHolds(withEmpty, 5, 6, L"B"));
}

TEST(NameList, HandlerStopsTheWalk) {
    const wchar_t list[] = L"one\0two\0three\0";
    int seen = 0;
    const bool finished = ForEachName(list, 13, 15, [&seen](const wchar_t* name, std::size_t) {
        ++seen;
        return std::wstring(name) != L"two";
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen, 2);
}

} // namespace
