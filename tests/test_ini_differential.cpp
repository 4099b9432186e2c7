// The engine against the system's own profile functions (in the Windows build: Wine's), on the
// same files and operations. Each row says which results are expected to differ; every such
// difference is listed with its reason in docs/ini-format.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "os/Platform.h"
#include "os/System.h"
#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"

using namespace tarvo_test;
namespace reference = tarvo_test::platform::reference;

namespace {

struct Op {
    enum class Kind { Read, Write } kind;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* text; // the default of a read, the value of a write
    unsigned long size;
    bool differs;          // the two results are expected to differ
    bool allCells = false; // a read compares every cell of the buffer, not only its text
};

Op Get(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue = L"",
       unsigned long size = 64) {
    return {Op::Kind::Read, section, key, defaultValue, size, false};
}
Op Set(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return {Op::Kind::Write, section, key, value, 0, false};
}
Op Differs(Op op) {
    op.differs = true;
    return op;
}
Op AllCells(Op op) {
    op.allCells = true;
    return op;
}

struct DiffCase {
    const char* name;
    std::string file; // empty: no file
    std::vector<Op> ops;
    bool bytesDiffer = false; // the files differ afterwards (reads still agree)
    bool needs1252 = false;
    // Where Wine's file differs from Windows': the file as Windows leaves it, as Wine's own
    // suite records it; ours must be that.
    std::string windowsBytes = {};
};

std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::vector<DiffCase> Cases() {
    using namespace std::string_literals;
    const std::string crlf = "[s]\r\nk=v\r\nq=\"quoted\"\r\n[t]\r\na=1\r\nb=2\r\n";
    return {
        // Parsing.
        {"plain",
         crlf,
         {Get(L"s", L"k"), Get(L"S", L"K"), Get(L"s", L"q"), Get(L"t", nullptr),
          Get(nullptr, nullptr), Get(L"none", L"k", L"dflt"), Get(L"s", L"x", nullptr)}},
        {"blanks", "[ s ]\r\n\t k \t=  v  w \r\n", {Get(L"s", L"k"), Get(L" s ", L" k ")}},
        {"quotes",
         "[s]\r\na=\"x\"\r\nb='y'\r\nc=\"z'\r\nd=\"\r\ne=a\"b\"\r\n",
         {Get(L"s", L"a"), Get(L"s", L"b"), Get(L"s", L"c"), Get(L"s", L"d"), Get(L"s", L"e")}},
        {"comments",
         "[s]\r\n;c=1\r\n#h=2\r\n; note\r\nk=v ; not a comment\r\n",
         {Get(L"s", L";c"), Get(L"s", L"#h"), Get(L"s", L"k"), Get(L"s", nullptr)}},
        {"bare_lines", "[s]\r\nbare\r\nk=v\r\n", {Get(L"s", L"bare", L"d"), Get(L"s", nullptr)}},
        {"headers",
         "[a]b] tail\r\nk=1\r\n[open\r\nj=2\r\n",
         {Get(L"a]b", L"k"), Get(L"a]b", L"j"), Get(L"a]b", L"[open", L"d"),
          Get(nullptr, nullptr)}},
        {"equals_in_value", "[s]\r\nk=a=b=c\r\n", {Get(L"s", L"k")}},
        {"duplicate_keys", "[s]\r\nk=1\r\nK=2\r\n", {Get(L"s", L"k"), Get(L"s", nullptr)}},
        {"duplicate_sections",
         "[s]\r\na=1\r\n[t]\r\n[s]\r\nb=2\r\n",
         {Get(L"s", L"a"), Differs(Get(L"s", L"b", L"d")), Differs(Get(L"s", nullptr)),
          Get(nullptr, nullptr)}},
        {"nameless_section",
         "k=pre\r\n[]\r\nk=v\r\n[s]\r\n",
         {Differs(Get(L"", L"k")), Get(nullptr, nullptr)}},
        {"empty_key", "[s]\r\n=v\r\nk=1\r\n", {Get(L"s", L""), Differs(Get(L"s", nullptr))}},
        {"non_ascii_case",
         "[\xC4rger]\r\n\xE4=v\r\n",
         {Get(L"\u00C4rger", L"\u00E4"), Differs(Get(L"\u00E4RGER", L"\u00C4", L"d"))},
         false,
         true},
        {"cr_only", "[s]\rk=v\ro=w", {Get(L"s", L"k"), Get(L"s", L"o")}},
        {"defaults",
         "[s]\r\n",
         {Get(L"s", L"x", L" one two  "), Get(L"s", L"x", L"a\t"), Get(L"s", L"x", L"\"q\"")}},
        {"missing_file",
         "",
         {Get(L"s", L"k", L"dflt"), Differs(Get(nullptr, nullptr, L"", 4)),
          Differs(Get(L"s", nullptr, L"dflt", 8)), Get(L"s", nullptr, L"", 8)}},
        // Buffer sizes.
        {"value_sizes",
         "[s]\r\nk=abc\r\n",
         {Get(L"s", L"k", L"", 0), Get(L"s", L"k", L"", 1), Get(L"s", L"k", L"", 2),
          Get(L"s", L"k", L"", 3), Get(L"s", L"k", L"", 4), Get(L"s", L"x", L"abc", 2)}},
        {"quoted_value_tight",
         "[s]\r\nk=\"abc\"\r\n",
         {Differs(Get(L"s", L"k", L"", 4)), Get(L"s", L"k", L"", 5), Get(L"s", L"k", L"", 3)}},
        // A key list cut just after a name's NUL gets one NUL more and keeps its last cell; a
        // section list fills the buffer.
        {"list_cut_after_a_name",
         "[s]\r\nk1=1\r\nk2=2\r\n[t]\r\nabc=1\r\nde=2\r\n",
         {AllCells(Get(L"s", nullptr, L"", 4)), AllCells(Get(L"s", nullptr, L"", 5)),
          AllCells(Get(L"s", nullptr, L"", 6)), AllCells(Get(L"s", nullptr, L"", 8)),
          AllCells(Get(L"t", nullptr, L"", 5)), AllCells(Get(L"t", nullptr, L"", 6)),
          AllCells(Get(L"t", nullptr, L"", 7)), AllCells(Get(nullptr, nullptr, L"", 3)),
          AllCells(Get(nullptr, nullptr, L"", 4))}},
        {"key_list_sizes",
         "[s]\r\nk1=1\r\nk2=2\r\n",
         {Get(L"s", nullptr, L"", 0), Get(L"s", nullptr, L"", 1),
          Differs(Get(L"s", nullptr, L"", 2)), Get(L"s", nullptr, L"", 3),
          Get(L"s", nullptr, L"", 5), Get(L"s", nullptr, L"", 6),
          Differs(Get(L"s", nullptr, L"", 7)), Get(L"s", nullptr, L"", 8)}},
        {"section_list_sizes",
         "[ab]\r\n[cd]\r\n[e]\r\n",
         {Get(nullptr, nullptr, L"", 0), Get(nullptr, nullptr, L"", 1),
          Get(nullptr, nullptr, L"", 2), Get(nullptr, nullptr, L"", 3),
          Get(nullptr, nullptr, L"", 8), Differs(Get(nullptr, nullptr, L"", 9)),
          Get(nullptr, nullptr, L"", 10)}},
        // Writes on files in the form the system writes them.
        {"update", crlf, {Set(L"s", L"k", L"new"), Set(L"S", L"K", L"newer"), Get(L"s", L"k")}},
        {"add_key", crlf, {Set(L"s", L"n", L"1"), Set(L"t", L"n", L"2"), Get(L"t", nullptr)}},
        {"add_section", crlf, {Set(L"u", L"k", L"v"), Get(nullptr, nullptr)}},
        // New lines end with a line break, also in a file that ended without one.
        {"add_key_without_final_break", "[s]\r\nk=v", {Set(L"s", L"n", L"w"), Get(L"s", nullptr)}},
        {"add_section_without_final_break", "[s]\r\nk=v", {Set(L"t", L"n", L"w")}},
        {"add_section_after_nul_bytes",
         "Data \0 before \0 first \0 section"s,
         {Set(L"section1", L"key1", L"string1")},
         true,
         false,
         "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"s},
        {"delete_key",
         crlf,
         {Set(L"s", L"k", nullptr), Set(L"t", L"b", nullptr), Set(L"s", L"absent", nullptr),
          Get(L"s", nullptr)}},
        {"delete_last_key",
         crlf,
         {Set(L"t", L"a", nullptr), Set(L"t", L"b", nullptr), Differs(Get(L"t", nullptr)),
          Get(nullptr, nullptr)}},
        {"delete_section",
         crlf,
         {Set(L"s", nullptr, nullptr), Set(L"absent", nullptr, nullptr),
          Set(L"t", nullptr, L"ignored"), Differs(Get(nullptr, nullptr))}},
        {"unchanged", "[s]\r\nk = v\r\n\r\n", {Set(L"s", L"k", L"v"), Set(L"s", L"x", nullptr)}},
        {"blanks_in_written_text",
         crlf,
         {Set(L" s2 ", L" key ", L"  value  "), Set(L"s", L"q", L"\"quoted\""), Get(L"s2", L"key"),
          Get(L"s", L"q")}},
        // (A null section and key with a value crashes the system's function: not run.)
        {"null_section", crlf, {Set(nullptr, L"k", L"v"), Set(nullptr, L"k", nullptr)}},
        {"flush", crlf, {Differs(Set(nullptr, nullptr, nullptr))}},
        {"deletes_on_missing_file", "", {Set(L"s", L"k", nullptr), Set(L"s", nullptr, nullptr)}},
        {"new_file", "", {Set(L"s", L"k", L"v"), Set(L"s", L"k2", L"w"), Get(L"s", nullptr)}, true},
        {"ansi_file",
         "[s]\r\nk=\xE4\x80\r\n",
         {Get(L"s", L"k"), Set(L"s", L"n", L"\u00FC"), Get(L"s", L"n")},
         false,
         true},
        {"ansi_lacks_character",
         "[s]\r\nk=\xE4\r\n",
         {Set(L"s", L"n", L"\u03A9"), Differs(Get(L"s", L"n"))},
         true,
         true},
        {"utf16le",
         Utf16Le(u"[s]\r\nk=\u00E4\u20AC\r\n"),
         {Get(L"s", L"k"), Set(L"s", L"n", L"\u03A9"), Get(L"s", L"n")}},
        {"utf16be",
         "\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n"s,
         {Get(L"s", L"k"), Set(L"s", L"n", L"w"), Get(L"s", L"n")}},
        {"utf8_bom",
         "\xEF\xBB\xBF[s]\r\nk=\xC3\xA4\r\n",
         {Get(L"s", L"k"), Set(L"s", L"n", L"\u03A9"), Get(L"s", L"n")}},
        {"utf8_without_bom", "[s]\r\nk=\xC3\xA4\r\n", {Differs(Get(L"s", L"k"))}, false, true},
        {"utf8_with_ansi_line",
         "[s]\r\nk=\xC3\xA4\r\nGr\xF6\xDF"
         "e=gro\xDF\r\n",
         {Differs(Get(L"s", L"k")), Get(L"s", L"Gr\u00F6\u00DF"
                                              L"e")},
         false,
         true},
        {"invalid_utf8_kept",
         "\xEF\xBB\xBF[s]\r\nk=a\xFFz\r\nn=1\r\n",
         {Set(L"s", L"n", L"2")},
         true},
        {"nul_bytes_kept",
         "[s]\r\nk=a\0b\r\nn=1\r\n"s,
         {Get(L"s", L"k"), Set(L"s", L"n", L"2"), Get(L"s", L"n")},
         true},
        // Where the system loses data or takes text as structure.
        {"injection",
         crlf,
         {Differs(Set(L"s", L"k", L"a\r\n[evil]\r\nx=1")), Differs(Set(L"s\r\n[t]", L"k", L"v")),
          Differs(Set(L"s", L"a=b", L"v")), Differs(Set(L"s", L"[t]", L"v")),
          Differs(Set(L"s", L";c", L"v")), Differs(Get(nullptr, nullptr))},
         true},
        {"reformatting",
         "; c\r\n\r\n[s]  ; note\r\n  k = 1\r\n\r\n[t]\r\n",
         {Set(L"s", L"k", L"2"), Get(L"s", L"k"), Get(nullptr, nullptr)},
         true},
        {"second_empty_key_kept", "[s]\r\n=a\r\n=b\r\nk=1\r\n", {Set(L"s", L"k", L"2")}, true},
        {"nameless_header_kept",
         "[a]\r\nx=1\r\n[]\r\ny=2\r\n",
         {Set(L"a", L"x", L"3"), Differs(Get(L"a", L"y", L"d"))},
         true},
        {"delete_trims_names",
         crlf,
         {Get(L"s", L"k"), Set(L" s ", L" k ", nullptr), Differs(Get(L"s", L"k", L"gone"))},
         true},
        {"delete_every_copy",
         "[s]\r\nk=1\r\nk=2\r\n[t]\r\n[s]\r\nk=3\r\n",
         {Set(L"s", L"k", nullptr), Differs(Get(L"s", L"k", L"gone")), Set(L"s", nullptr, nullptr),
          Differs(Get(nullptr, nullptr))},
         true},
        {"new_key_before_trailing_comment",
         "[a]\r\nx=1\r\n; about b\r\n[b]\r\n",
         {Set(L"a", L"n", L"v"), Get(L"a", nullptr)},
         true},
        {"cr_only_rewrite", "[s]\rk=v\r", {Set(L"s", L"k", L"w"), Get(L"s", L"k")}, true},
        {"write_nameless_section",
         "k=pre\r\n[s]\r\n",
         {Set(L"", L"n", L"1"), Differs(Get(L"", L"k", L"d"))},
         true},
    };
}

// What a caller may rely on: the result, and the buffer up to the end of its text (a value and
// its NUL, or a name list and its final NUL); what lies beyond is unspecified, except in the
// rows that compare every cell.
struct Outcome {
    unsigned long result = 0;
    std::wstring cells;
    unsigned long lastError = 0; // the thread's last error right after the call (not compared)
    bool operator==(const Outcome& other) const {
        return result == other.result && cells == other.cells;
    }
};

std::string Show(const Outcome& outcome) {
    std::string text = std::to_string(outcome.result) + " \"";
    for (const wchar_t c : outcome.cells) {
        if (c == L'\0')
            text += "\\0";
        else if (c == L'\x7F')
            text += "~";
        else
            text += Narrow(std::wstring(1, c));
    }
    return text + "\"";
}

// The last error that each call starts with.
constexpr unsigned long kUntouched = 0xDEADBEEF;

Outcome Apply(const Op& op, const std::wstring& file, bool ours) {
    Outcome outcome;
    if (op.kind == Op::Kind::Write) {
        platform::SetThreadLastError(kUntouched);
        outcome.result = static_cast<unsigned long>(
            ours ? TarvoSDK::Util::WritePrivateProfileStringW(op.section, op.key, op.text,
                                                              file.c_str())
                 : reference::WriteString(op.section, op.key, op.text, file.c_str()));
        outcome.lastError = platform::ThreadLastError();
        return outcome;
    }
    std::vector<wchar_t> buffer(op.size + 1, L'\x7F');
    platform::SetThreadLastError(kUntouched);
    outcome.result = ours ? TarvoSDK::Util::GetPrivateProfileStringW(
                                op.section, op.key, op.text, buffer.data(),
                                static_cast<TarvoSDK::ULong>(op.size), file.c_str())
                          : reference::GetString(op.section, op.key, op.text, buffer.data(),
                                                 op.size, file.c_str());
    outcome.lastError = platform::ThreadLastError();
    EXPECT_EQ(buffer[op.size], L'\x7F') << (ours ? "ours" : "system") << " wrote past the buffer";
    std::size_t end = op.size;
    if (op.allCells) {
        outcome.cells.assign(buffer.data(), end);
        return outcome;
    }
    if (op.section && op.key) {
        end = std::min<std::size_t>(op.size, outcome.result + 1);
    } else {
        for (std::size_t i = 0; i + 1 < op.size; ++i) {
            if (buffer[i] == L'\0' && buffer[i + 1] == L'\0') {
                end = i + 2;
                break;
            }
        }
    }
    outcome.cells.assign(buffer.data(), end);
    return outcome;
}

bool AnsiIs1252() {
    std::string bytes;
    return TarvoSDK::os::Real().WideToAnsi(L"\u20AC", bytes) && bytes == "\x80";
}

} // namespace

class Differential : public testing::TestWithParam<DiffCase> {};

TEST_P(Differential, AgreesWithTheSystemExceptWhereListed) {
    if (!reference::Available())
        GTEST_SKIP() << "the system's profile functions exist in the Windows build only";
    const DiffCase& row = GetParam();
    if (row.needs1252 && !AnsiIs1252())
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    IniFile ours(L"test.ini");
    IniFile theirs(L"test.ini");
    if (!row.file.empty()) {
        ours.Set(row.file);
        theirs.Set(row.file);
    }
    for (std::size_t i = 0; i < row.ops.size(); ++i) {
        const Op& op = row.ops[i];
        const Outcome mine = Apply(op, ours.path(), true);
        const Outcome system = Apply(op, theirs.path(), false);
        if (op.differs) {
            EXPECT_FALSE(mine == system)
                << "operation " << i << " was listed as different but agrees: " << Show(mine);
        } else {
            EXPECT_EQ(Show(mine), Show(system)) << "operation " << i;
        }
    }
    if (ours.Exists() || theirs.Exists()) {
        ASSERT_EQ(ours.Exists(), theirs.Exists());
        if (row.bytesDiffer)
            EXPECT_NE(ours.Bytes(), theirs.Bytes()) << "listed as different but equal";
        else
            EXPECT_EQ(ours.Bytes(), theirs.Bytes());
        if (!row.windowsBytes.empty()) {
            EXPECT_EQ(ours.Bytes(), row.windowsBytes) << "Windows leaves other bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Differential, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DiffCase>& row) {
                             return std::string(row.param.name);
                         });

// The thread's last error after a failure: the system's code, where Wine gives what Windows
// gives; where Wine's suite records another code of Windows, or where the engine refuses what
// the system accepts, the code that the row names (docs/ini-format.md lists them all).
namespace {

enum class Place { File, MissingFile, MissingFolder, Folder, EmptyName, HeldWithoutSharing };

// What the engine's code is compared with: the system's; the code of Windows that Wine's suite
// records, where Wine gives another; or, where the system accepts what the engine refuses,
// the engine's own code.
enum class Reference { System, WindowsRecord, OwnRefusal };

struct LastErrorCase {
    const char* name;
    Place place;
    Op op;
    Reference reference = Reference::System;
    unsigned long code = 0; // WindowsRecord and OwnRefusal
};

// The file of one side of a row, as its place says.
class Scene {
public:
    explicit Scene(Place place) {
        const std::wstring file = dir_.file(L"test.ini");
        switch (place) {
        case Place::File:
        case Place::HeldWithoutSharing:
            WriteBytes(fs::path(file), "[s]\r\nk=v\r\n");
            if (place == Place::HeldWithoutSharing)
                held_ = platform::HoldOpenWithoutSharing(file);
            path_ = file;
            break;
        case Place::MissingFile:
            path_ = file;
            break;
        case Place::MissingFolder:
            path_ = dir_.file(L"missing") + L"\\test.ini";
            break;
        case Place::Folder:
            fs::create_directory(fs::path(file));
            path_ = file;
            break;
        case Place::EmptyName:
            break;
        }
    }
    const std::wstring& path() const { return path_; }

private:
    TempDir dir_;
    std::wstring path_;
    std::shared_ptr<void> held_;
};

std::vector<LastErrorCase> LastErrorCases() {
    return {
        {"null_section", Place::File, Set(nullptr, L"k", L"v")},
        {"null_section_missing_file", Place::MissingFile, Set(nullptr, L"k", L"v")},
        {"null_section_delete", Place::File, Set(nullptr, L"k", nullptr)},
        {"empty_file_name", Place::EmptyName, Set(L"s", L"k", L"v")},
        {"empty_file_name_read", Place::EmptyName, Get(L"s", L"k", L"d")},
        {"missing_folder", Place::MissingFolder, Set(L"s", L"k", L"v")},
        {"missing_folder_read", Place::MissingFolder, Get(L"s", L"k", L"d")},
        {"missing_file_read", Place::MissingFile, Get(L"s", L"k", L"d")},
        {"missing_file_section_list", Place::MissingFile, Get(nullptr, nullptr)},
        {"folder_in_place", Place::Folder, Set(L"s", L"k", L"v")},
        {"folder_in_place_read", Place::Folder, Get(L"s", L"k", L"d")},
        {"held_without_sharing", Place::HeldWithoutSharing, Set(L"s", L"k", L"w")},
        {"held_without_sharing_read", Place::HeldWithoutSharing, Get(L"s", L"k", L"d")},
        // Windows leaves the last error of a read that finds no key alone (Wine sets 0).
        {"absent_key_read", Place::File, Get(L"s", L"absent", L"d"), Reference::WindowsRecord,
         kUntouched},
        // ERROR_INVALID_PARAMETER.
        {"structure_changing_value", Place::File, Set(L"s", L"k", L"a\r\n[b]"),
         Reference::OwnRefusal, 87},
    };
}

} // namespace

class LastError : public testing::TestWithParam<LastErrorCase> {};

TEST_P(LastError, AsTheSystemSetsIt) {
    if (!reference::Available())
        GTEST_SKIP() << "the system's profile functions exist in the Windows build only";
    const LastErrorCase& row = GetParam();
    const Scene ours(row.place);
    const Scene theirs(row.place);
    const Outcome mine = Apply(row.op, ours.path(), true);
    const Outcome system = Apply(row.op, theirs.path(), false);
    switch (row.reference) {
    case Reference::System:
        EXPECT_NE(system.lastError, kUntouched) << "the system reports no failure here";
        EXPECT_EQ(mine.lastError, system.lastError);
        break;
    case Reference::WindowsRecord:
        EXPECT_EQ(mine.lastError, row.code);
        EXPECT_NE(system.lastError, row.code) << "Wine now agrees: compare with it";
        break;
    case Reference::OwnRefusal:
        EXPECT_EQ(mine.result, 0u);
        EXPECT_NE(system.result, 0u) << "the system refuses it too: compare with it";
        EXPECT_EQ(mine.lastError, row.code);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LastError, testing::ValuesIn(LastErrorCases()),
                         [](const testing::TestParamInfo<LastErrorCase>& row) {
                             return std::string(row.param.name);
                         });

// A file named without a folder lies in the Windows folder, for reads and writes; any other
// relative name, also ".\name", counts from the current folder.
namespace {

struct BareNameCase {
    const char* name;
    const char* inWindowsFolder; // the file of that name there (null: none)
    const char* inCurrentFolder; // the file of that name in the current folder (null: none)
    const wchar_t* prefix;       // what comes before the name
    Op op;
};

const BareNameCase kBareNameCases[] = {
    {"read_in_windows_folder", "[s]\r\nk=windows\r\n", "[s]\r\nk=current\r\n", L"",
     Get(L"s", L"k", L"d")},
    {"not_in_current_folder", nullptr, "[s]\r\nk=current\r\n", L"", Get(L"s", L"k", L"d")},
    {"dot_is_current_folder", "[s]\r\nk=windows\r\n", "[s]\r\nk=current\r\n", L".\\",
     Get(L"s", L"k", L"d")},
    {"write_in_windows_folder", nullptr, nullptr, L"", Set(L"s", L"k", L"v")},
};

// Files of one side of a row, under a name of its own, removed at the end.
class BareNameScene {
public:
    BareNameScene(const BareNameCase& row, const fs::path& windowsFolder)
        : name_(unique_.path().filename().wstring() + L".ini"), inWindows_(windowsFolder / name_),
          inCurrent_(fs::current_path() / name_) {
        if (row.inWindowsFolder)
            WriteBytes(inWindows_, row.inWindowsFolder);
        if (row.inCurrentFolder)
            WriteBytes(inCurrent_, row.inCurrentFolder);
    }
    ~BareNameScene() {
        std::error_code error;
        fs::remove(inWindows_, error);
        fs::remove(inCurrent_, error);
    }
    BareNameScene(const BareNameScene&) = delete;
    BareNameScene& operator=(const BareNameScene&) = delete;

    const std::wstring& name() const { return name_; }
    // Where the files are afterwards.
    std::string Where() const {
        return std::string(fs::exists(inWindows_) ? "windows " : "") +
               (fs::exists(inCurrent_) ? "current" : "");
    }

private:
    TempDir unique_;
    std::wstring name_;
    fs::path inWindows_;
    fs::path inCurrent_;
};

bool CanWriteIn(const fs::path& folder) {
    const TempDir unique;
    const fs::path probe = folder / (unique.path().filename().wstring() + L".probe");
    WriteBytes(probe, "");
    std::error_code error;
    const bool written = fs::exists(probe, error);
    fs::remove(probe, error);
    return written;
}

} // namespace

class BareFileName : public testing::TestWithParam<BareNameCase> {};

TEST_P(BareFileName, MeansTheFileInTheWindowsFolder) {
    if (!reference::Available())
        GTEST_SKIP() << "the system's profile functions exist in the Windows build only";
    const fs::path windowsFolder(TarvoSDK::os::Real().WindowsFolder());
    if (!CanWriteIn(windowsFolder))
        GTEST_SKIP() << "not allowed to create a file in the Windows folder";
    const BareNameCase& row = GetParam();
    const BareNameScene ours(row, windowsFolder);
    const BareNameScene theirs(row, windowsFolder);
    const Outcome mine = Apply(row.op, row.prefix + ours.name(), true);
    const Outcome system = Apply(row.op, row.prefix + theirs.name(), false);
    EXPECT_EQ(Show(mine), Show(system));
    EXPECT_EQ(ours.Where(), theirs.Where());
}

INSTANTIATE_TEST_SUITE_P(Rows, BareFileName, testing::ValuesIn(kBareNameCases),
                         [](const testing::TestParamInfo<BareNameCase>& row) {
                             return std::string(row.param.name);
                         });
