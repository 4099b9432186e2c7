// Writes of the INI engine: surgical edits, placement of new keys and sections, deletes, the
// flush, refused input and failures that leave the old file whole.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/Platform.h"
#include "tarvoutil/SystemTesting.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"

using namespace tarvo_test;

namespace {

// `text` (with "\n" line breaks) as the platform writes a new file.
std::string NewFileBytes(std::wstring_view text) {
    const auto conventions = TarvoSDK::os::PlatformTextConventions();
    if (!conventions.newFileUtf16)
        return Narrow(text);
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : text) {
        if (c == L'\n') {
            bytes += std::string("\r\0", 2);
        }
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

struct EditCase {
    const char* name;
    const char* before;
    const wchar_t* section;
    const wchar_t* key;   // null: delete the section
    const wchar_t* value; // null: delete the key
    const char* after;
};

// Only the lines that must change do; everything else stays byte for byte.
const EditCase kEditCases[] = {
    {"update_keeps_spacing_and_case", "; top\n\n[Sec]  ; note\n  Key = old  \nz=1\n", L"sec",
     L"KEY", L"new", "; top\n\n[Sec]  ; note\n  Key = new  \nz=1\n"},
    {"update_empty_value", "[s]\nk =\n", L"s", L"k", L"v", "[s]\nk =v\n"},
    {"update_replaces_quotes", "[s]\nk=\"old\"\n", L"s", L"k", L"new", "[s]\nk=new\n"},
    {"update_first_duplicate", "[s]\nk=1\nk=2\n", L"s", L"k", L"3", "[s]\nk=3\nk=2\n"},
    {"update_key_in_later_copy", "[s]\na=1\n[t]\n[s]\nb=2\n", L"s", L"b", L"3",
     "[s]\na=1\n[t]\n[s]\nb=3\n"},
    {"bare_line_gets_value", "[s]\n  flag \n", L"s", L"flag", L"1", "[s]\n  flag=1 \n"},
    {"crlf_kept", "[s]\r\nk=1\r\nz=2\r\n", L"s", L"k", L"22", "[s]\r\nk=22\r\nz=2\r\n"},
    {"new_key_after_last_key", "[a]\nx=1\n; about b\n\n[b]\ny=2\n", L"a", L"n", L"v",
     "[a]\nx=1\nn=v\n; about b\n\n[b]\ny=2\n"},
    {"new_key_in_empty_section", "[a]\n\n[b]\n", L"a", L"n", L"v", "[a]\nn=v\n\n[b]\n"},
    {"new_key_in_first_copy", "[a]\nx=1\n[b]\n[A]\ny=2\n", L"a", L"n", L"v",
     "[a]\nx=1\nn=v\n[b]\n[A]\ny=2\n"},
    {"new_key_at_end_without_break", "[a]\nx=1", L"a", L"n", L"v", "[a]\nx=1\nn=v\n"},
    {"new_key_uses_file_breaks", "[a]\r\nx=1\r\n", L"a", L"n", L"v", "[a]\r\nx=1\r\nn=v\r\n"},
    {"new_key_cr_only", "[a]\rx=1\r", L"a", L"n", L"v", "[a]\rx=1\rn=v\r"},
    {"new_section_at_end", "; c\n[a]\nx=1\n\n", L" New ", L" k ", L" v ",
     "; c\n[a]\nx=1\n\n[New ]\nk =v \n"},
    {"new_section_without_final_break", "[a]\nx=1", L"b", L"k", L"v", "[a]\nx=1\n[b]\nk=v\n"},
    {"new_nameless_section", "[a]\n", L"", L"k", L"v", "[a]\n[]\nk=v\n"},
    {"value_kept_but_leading_blanks", "[a]\n", L"a", L"k", L"  sp \"q\" ", "[a]\nk=sp \"q\" \n"},
    {"delete_key_every_copy", "[s]\nk=1\nx=2\nK=3\n[s]\nk=4\n", L"s", L"k", nullptr,
     "[s]\nx=2\n[s]\n"},
    {"delete_bare_key", "[s]\nk\nx=2\n", L"s", L"k", nullptr, "[s]\nx=2\n"},
    {"delete_last_line_without_break", "[s]\nx=2\nk=1", L"s", L"k", nullptr, "[s]\nx=2\n"},
    {"delete_trims_names", "[s]\nk=1\n", L" s ", L" k ", nullptr, "[s]\n"},
    {"delete_last_key_keeps_header", "[s]\nk=1\n[t]\n", L"s", L"k", nullptr, "[s]\n[t]\n"},
    {"delete_section_every_copy", "[a]\nx=1\n; c\n[b]\ny=2\n[A]\nz=3\n", L"a", nullptr, nullptr,
     "[b]\ny=2\n"},
    {"delete_section_with_value_given", "[a]\nx=1\n[b]\n", L"a", nullptr, L"ignored", "[b]\n"},
};

} // namespace

class EditTable : public testing::TestWithParam<EditCase> {};

TEST_P(EditTable, ChangesOnlyWhatItMust) {
    const EditCase& row = GetParam();
    IniFile ini;
    ini.Set(row.before);
    EXPECT_EQ(Put(ini.path(), row.section, row.key, row.value), 1);
    EXPECT_EQ(ini.Bytes(), row.after);
}

INSTANTIATE_TEST_SUITE_P(Rows, EditTable, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(Write, CreatesFileAndSectionInPlatformEncoding) {
    IniFile ini;
    EXPECT_EQ(Put(ini.path(), L"Directories", L"Scenes", L"C:\\Scenes"), 1);
    EXPECT_EQ(Put(ini.path(), L"Directories", L"Fonts", L"F\u00E4\u20AC"), 1);
    EXPECT_EQ(Put(ini.path(), L"Other", L"k", L"v"), 1);
    EXPECT_EQ(ini.Bytes(), NewFileBytes(L"[Directories]\nScenes=C:\\Scenes\nFonts=F\u00E4\u20AC\n"
                                        L"[Other]\nk=v\n"));
    EXPECT_EQ(Value(ini.path(), L"directories", L"fonts"), L"F\u00E4\u20AC");
}

TEST(Write, UnchangedWriteAndAbsentDeletesTouchNothing) {
    IniFile ini;
    const std::string odd = "[s]\n  k   =   v  \n\n\n;c\n";
    ini.Set(odd);
    const auto before = fs::last_write_time(fs::path(ini.path()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 1);
    EXPECT_EQ(Put(ini.path(), L"s", L"absent", nullptr), 1);
    EXPECT_EQ(Put(ini.path(), L"absent", nullptr, nullptr), 1);
    EXPECT_EQ(Put(ini.path(), L"absent", L"k", nullptr), 1);
    EXPECT_EQ(ini.Bytes(), odd);
    EXPECT_EQ(fs::last_write_time(fs::path(ini.path())), before);

    IniFile missing;
    EXPECT_EQ(Put(missing.path(), L"s", L"k", nullptr), 1);
    EXPECT_EQ(Put(missing.path(), L"s", nullptr, nullptr), 1);
    EXPECT_FALSE(missing.Exists());
}

TEST(Write, FlushAndNullSection) {
    IniFile ini;
    ini.Set("[s]\nk=v\n");
    EXPECT_EQ(Put(ini.path(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Put(ini.path(), nullptr, L"k", L"v"), 0);
    EXPECT_EQ(Put(ini.path(), nullptr, nullptr, L"v"), 0);
    EXPECT_EQ(Put(ini.path(), nullptr, L"k", nullptr), 0);
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileStringW(L"s", L"k", L"v", nullptr), 0);
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileStringW(L"s", L"k", L"v", L""), 0);
    EXPECT_EQ(ini.Bytes(), "[s]\nk=v\n");
}

TEST(Write, RewriteKeepsCommentsBlankLinesAndOrder) {
    IniFile ini;
    const std::string head = "\xEF\xBB\xBF; Settings\r\n\r\n[General]  ; main\r\n"
                             "\tName = \"Tarvo\"\r\n# not a comment = 1\r\n  ;old=1\r\n\r\n";
    const std::string tail = "[Zeta]\r\nlast=1\r\n\r\n; end\r\n";
    ini.Set(head + "[Paths]\r\nRoot=C:\\old\r\n" + tail);
    EXPECT_EQ(Put(ini.path(), L"Paths", L"Root", L"D:\\new"), 1);
    EXPECT_EQ(ini.Bytes(), head + "[Paths]\r\nRoot=D:\\new\r\n" + tail);
    EXPECT_EQ(Value(ini.path(), L"general", L"name"), L"Tarvo");
}

TEST(Write, ChangesByTheEngineReadBackAtOnce) {
    IniFile ini;
    ini.Set("[s]\nk=1\n");
    for (int i = 0; i < 20; ++i) {
        const std::wstring value = std::to_wstring(i);
        ASSERT_EQ(Put(ini.path(), L"s", L"k", value.c_str()), 1);
        ASSERT_EQ(Value(ini.path(), L"s", L"k"), value);
        ASSERT_EQ(Put(ini.path(), L"s", (L"n" + value).c_str(), L"x"), 1);
    }
    EXPECT_EQ(Names(ini.path(), L"s"), L"k|n0|n1|n2|n3|n4|n5|n6|n7|n8|n9|n10|n11|n12|n13|n14|"
                                       L"n15|n16|n17|n18|n19|");
    EXPECT_EQ(Put(ini.path(), L"s", nullptr, nullptr), 1);
    EXPECT_EQ(Names(ini.path(), nullptr), L"");
}

TEST(Write, ExternalChangeSeenAtNextRead) {
    IniFile ini;
    ini.Set("[s]\nk=1\n");
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"1");
    // Same size, in place, a millisecond apart: the status alone may not tell them apart.
    for (int round = 2; round <= 9; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ini.Set("[s]\nk=" + std::to_string(round) + "\n");
        ASSERT_EQ(Value(ini.path(), L"s", L"k"), std::to_wstring(round));
    }
    fs::remove(fs::path(ini.path()));
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"gone"), L"gone");
    // A write after an outside edit keeps that edit.
    ini.Set("[s]\nother=1\n");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"2"), 1);
    EXPECT_EQ(ini.Bytes(), "[s]\nother=1\nk=2\n");
}

TEST(Write, FailuresReturnZeroAndKeepTheOldFile) {
    IniFile ini;
    // A missing folder is not created.
    const std::wstring inMissing = ini.dir().file(L"missing") + L"/x.ini";
    EXPECT_EQ(Put(inMissing, L"s", L"k", L"v"), 0);
    EXPECT_FALSE(fs::exists(fs::path(ini.dir().file(L"missing"))));
    // A folder in place of the file.
    fs::create_directory(fs::path(ini.path()));
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 0);
    fs::remove(fs::path(ini.path()));
    // A read-only file stays as it is.
    ini.Set("[s]\nk=old\n");
    fs::permissions(fs::path(ini.path()), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"new"), 0);
    EXPECT_EQ(Put(ini.path(), L"s", L"k", nullptr), 0);
    fs::permissions(fs::path(ini.path()), fs::perms::owner_all);
    EXPECT_EQ(ini.Bytes(), "[s]\nk=old\n");
    // A device is no file: nothing is stored, so the write does not report success.
    const std::wstring device = platform::NullDevicePath(ini.dir().path().wstring());
    EXPECT_EQ(Put(device, L"s", L"k", L"v"), 0);
    EXPECT_EQ(Value(device, L"s", L"k", L"d"), L"d");
    // Nothing is left behind in the folder but the file's lock file.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(ini.dir().path())) {
        if (!IsLockFile(entry.path()))
            ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// After a failure the thread's last error tells why (Windows); POSIX has no such code and
// leaves errno as the caller had it. A success leaves the last error alone on both.
TEST(Write, LastErrorTellsWhy) {
    constexpr unsigned long kBefore = 0x2BAD;
    IniFile ini;
    ini.Set("[s]\nk=v\n");
    const std::wstring inMissingFolder = ini.dir().file(L"missing") + L"/x.ini";
    const std::wstring missing = ini.dir().file(L"none.ini");
    const std::wstring folder = ini.dir().file(L"folder.ini");
    fs::create_directory(fs::path(folder));
    const struct {
        const char* name;
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        int result;
        unsigned long windowsCode; // kBefore: left alone
    } rows[] = {
        {"null section", ini.c_str(), nullptr, L"k", L"v", 0, 2},
        {"missing folder", inMissingFolder.c_str(), L"s", L"k", L"v", 0, 3},
        {"folder in place", folder.c_str(), L"s", L"k", L"v", 0, 5},
        {"empty file name", L"", L"s", L"k", L"v", 0, 5},
        {"null file name", nullptr, L"s", L"k", L"v", 0, 87},
        {"line break in value", ini.c_str(), L"s", L"k", L"a\nb", 0, 87},
        {"equals in key", ini.c_str(), L"s", L"a=b", L"v", 0, 87},
        {"success", ini.c_str(), L"s", L"k", L"w", 1, kBefore},
        {"nothing to change", ini.c_str(), L"s", L"k", L"w", 1, kBefore},
        {"flush", ini.c_str(), nullptr, nullptr, nullptr, 1, kBefore},
    };
    for (const auto& row : rows) {
        platform::SetThreadLastError(kBefore);
        EXPECT_EQ(
            TarvoSDK::Util::WritePrivateProfileStringW(row.section, row.key, row.value, row.file),
            row.result)
            << row.name;
        EXPECT_EQ(platform::ThreadLastError(), kWindows ? row.windowsCode : kBefore) << row.name;
    }
    // Reads: a missing file or folder, or no usable name, give the defaults and say why.
    const struct {
        const char* name;
        const wchar_t* file;
        const wchar_t* key;
        unsigned long windowsCode;
    } reads[] = {
        {"missing file", missing.c_str(), L"k", 2},
        {"missing folder", inMissingFolder.c_str(), L"k", 3},
        {"folder in place", folder.c_str(), L"k", 5},
        {"empty file name", L"", L"k", 5},
        {"null file name", nullptr, L"k", 87},
        {"absent key", ini.c_str(), L"absent", kBefore},
        {"present key", ini.c_str(), L"k", kBefore},
    };
    for (const auto& row : reads) {
        wchar_t buffer[16];
        platform::SetThreadLastError(kBefore);
        TarvoSDK::Util::GetPrivateProfileStringW(L"s", row.key, L"d", buffer, 16, row.file);
        EXPECT_EQ(platform::ThreadLastError(), kWindows ? row.windowsCode : kBefore) << row.name;
    }
}

TEST(SafeInput, StructureChangingTextIsRefused) {
    struct Refused {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Refused rows[] = {
        {L"s", L"k", L"a\nb"},   {L"s", L"k", L"a\rb"},   {L"s", L"k", L"x\r\n[evil]"},
        {L"s\n[t]", L"k", L"v"}, {L"s\r", L"k", L"v"},    {L"s", L"k\nx", L"v"},
        {L"s", L"a=b", L"v"},    {L"s", L"[t]", L"v"},    {L"s", L" [t", L"v"},
        {L"s", L";c", L"v"},     {L"s", L"k\n", nullptr}, {L"s\n", nullptr, nullptr},
        {L"s", L"=", L"v"},
    };
    IniFile ini;
    const std::string before = "[s]\nk=v\n";
    ini.Set(before);
    for (const Refused& row : rows) {
        EXPECT_EQ(Put(ini.path(), row.section, row.key, row.value), 0)
            << Narrow(row.section) << " / " << (row.key ? Narrow(row.key) : "(null)");
        EXPECT_EQ(ini.Bytes(), before);
    }
}

TEST(SafeInput, WhatReadsBackAsWrittenIsAllowed) {
    struct Allowed {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Allowed rows[] = {
        {L"a]b", L"k", L"v"}, {L"[x", L"k", L"v"},        {L"s", L"#k", L"v"},
        {L"s", L"a;b", L"v"}, {L"s", L"a[b]", L"v"},      {L"s", L"k", L"a=b;c#d"},
        {L"s", L"k", L"[t]"}, {L"s", L"", L"empty name"}, {L"s", L"tab\tkey", L"v\tw"},
    };
    IniFile ini;
    for (const Allowed& row : rows) {
        ASSERT_EQ(Put(ini.path(), row.section, row.key, row.value), 1) << Narrow(row.key);
        EXPECT_EQ(Value(ini.path(), row.section, row.key), row.value) << Narrow(row.key);
    }
}

TEST(Write, FileHeldOpenByAnotherProgram) {
    // A program that holds the file without allowing its deletion stops the rename over it;
    // the write then rewrites the file in place. One that does not even allow writing makes
    // the write fail, with the file whole.
    IniFile ini;
    ini.Set("[s]\nk=old\n");
    {
        const auto held = platform::HoldOpen(ini.path(), /*readOnlySharing=*/false);
        if (!held)
            GTEST_SKIP() << "sharing modes are a Windows matter";
        EXPECT_EQ(Put(ini.path(), L"s", L"k", L"new"), 1);
        EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"new");
    }
    EXPECT_EQ(ini.Bytes(), "[s]\nk=new\n");
    {
        const auto held = platform::HoldOpen(ini.path(), /*readOnlySharing=*/true);
        ASSERT_TRUE(held);
        EXPECT_EQ(Put(ini.path(), L"s", L"k", L"newer"), 0);
        EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"new");
    }
    EXPECT_EQ(ini.Bytes(), "[s]\nk=new\n");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(ini.dir().path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(Write, PermissionsKeptAndLinksWrittenThrough) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "POSIX permissions and symbolic links";
    IniFile ini;
    ini.Set("[s]\nk=1\n");
    fs::permissions(fs::path(ini.path()),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = ini.dir().path() / "link.ini";
    fs::create_symlink(fs::path(ini.path()).filename(), link);
    EXPECT_EQ(Put(link.wstring(), L"s", L"k", L"2"), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ini.Bytes(), "[s]\nk=2\n");
    EXPECT_EQ(fs::status(fs::path(ini.path())).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Value(link.wstring(), L"s", L"k"), L"2");
}

TEST(Write, AccessRulesOfTheReplacedFileAreKept) {
    // Windows: the new file takes the access rules of the one it replaces, those that its
    // folder gives every new file as well as rules of its own, also when they change between
    // two writes of one process.
    IniFile ini;
    ini.Set("[s]\nk=0\n");
    const std::wstring inherited = platform::AccessRules(ini.path());
    if (inherited.empty())
        GTEST_SKIP() << "files without access control lists";
    int round = 0;
    const auto put = [&] { return Put(ini.path(), L"s", L"k", std::to_wstring(++round).c_str()); };
    ASSERT_EQ(put(), 1);
    ASSERT_EQ(put(), 1);
    EXPECT_EQ(platform::AccessRules(ini.path()), inherited);
    // Rules of its own: explicit ones, or (where the system keeps only what the file's mode
    // bits can say, as Wine does) the inherited ones less their last rule.
    const std::wstring fewer = inherited.substr(0, inherited.rfind(L'('));
    std::wstring set;
    for (const std::wstring& own :
         {std::wstring(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)"), fewer}) {
        if (platform::SetAccessRules(ini.path(), own) &&
            platform::AccessRules(ini.path()) != inherited) {
            set = platform::AccessRules(ini.path());
            break;
        }
    }
    if (set.empty())
        GTEST_SKIP() << "the system keeps no other access rules for the file";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(put(), 1);
        EXPECT_EQ(platform::AccessRules(ini.path()), set) << "write " << i;
    }
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), std::to_wstring(round));
}

TEST(Write, HardLinkKeptThroughEitherName) {
    // A rename would give the written name a new file and leave the other with the old one.
    IniFile ini;
    ini.Set("[s]\nk=1\n");
    const fs::path other = ini.dir().path() / "other name.ini";
    std::error_code error;
    fs::create_hard_link(fs::path(ini.path()), other, error);
    if (error)
        GTEST_SKIP() << "no hard links on this file system: " << error.message();
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"2"), 1);
    EXPECT_EQ(ReadBytes(other), "[s]\nk=2\n");
    EXPECT_EQ(Value(other.wstring(), L"s", L"k"), L"2");
    EXPECT_EQ(Put(other.wstring(), L"s", L"added", L"3"), 1);
    EXPECT_EQ(ini.Bytes(), "[s]\nk=2\nadded=3\n");
    EXPECT_EQ(Value(ini.path(), L"s", L"added"), L"3");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", nullptr), 1);
    EXPECT_EQ(ReadBytes(other), "[s]\nadded=3\n");
    // Nothing of the writes stays beside the names but their lock files.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(ini.dir().path())) {
        if (!IsLockFile(entry.path()))
            ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// The writer of LeftoversOfDeadWritersAreRemovedByTheNextWriter, in a child process: it dies
// holding the writer lock of TARVO_TEST_DYING_WRITE, its temporary file written, before the
// rename.
TEST(WriteChild, WriterThatDiesBeforeItsRename) {
    const auto file =
        TarvoSDK::Util::SystemTesting::RealSystem().GetEnvironmentValue(L"TARVO_TEST_DYING_WRITE");
    if (!file)
        GTEST_SKIP() << "the dying writer of a test, run in a child process";
    FaultySystem dying{TarvoSDK::Util::SystemTesting::RealSystem()};
    dying.DieAt(Step::Replace);
    const TarvoSDK::Util::SystemTesting::ScopedSystem installed(dying);
    const int result = Put(*file, L"s", L"k", L"lost");
    ADD_FAILURE() << "the write returned " << result << " instead of ending the process";
}

TEST(Write, LeftoversOfDeadWritersAreRemovedByTheNextWriter) {
    // A writer killed before its rename leaves its temporary file; one killed in a rewrite in
    // place may leave the temporary file of its journal. The next writer of the same file,
    // holding its lock, which tells that a holder may have died, removes what matches the
    // pattern of its temporary files, and nothing else.
    IniFile ini;
    ini.Set("[s]\nk=0\n");
    // (A lock that this process took before: on Windows its mutex lives on, and only what it
    // tells of the dead holder sends the next writer looking.)
    ASSERT_EQ(Put(ini.path(), L"s", L"k", L"1"), 1);
    const fs::path folder = ini.dir().path();
    const std::vector<std::string> leftovers = {".test.ini.tmp-0123456789ab",
                                                ".test.ini.tmp-zzzzzzzzzzzz"};
    const std::vector<std::string> kept = {
        ".test.ini.tmp-0123456789a",      // one character short
        ".test.ini.tmp-0123456789abc",    // one too many
        ".test.ini.tmp-0123456789a_",     // not of the random alphabet
        ".other.ini.tmp-0123456789ab",    // of another file
        "test.ini.tmp-0123456789ab",      // not hidden
        ".test.ini.tmp-0123456789ab.bak", // a longer name
    };
    for (const auto& names : {leftovers, kept}) {
        for (const std::string& name : names)
            WriteBytes(folder / name, "[s]\nk=old\n");
    }
    // A read never removes anything.
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"1");
    for (const std::string& name : leftovers)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    const auto entriesNow = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            n += IsLockFile(entry.path()) ? 0 : 1;
        return n;
    };
    const std::size_t planted = entriesNow();
    const ChildResult child =
        RunChild(ProgramPath(), {L"--gtest_filter=WriteChild.WriterThatDiesBeforeItsRename"},
                 {{L"TARVO_TEST_DYING_WRITE", ini.path()}});
    ASSERT_EQ(child.exitCode, kDiedExitCode) << child.out << child.err;
    EXPECT_EQ(ini.Bytes(), "[s]\nk=1\n");
    EXPECT_GE(entriesNow(), planted - leftovers.size() + 1) << "the dead writer left nothing";
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"2"), 1);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(entriesNow(), planted - leftovers.size()) << "the dead writer's file stays";
    EXPECT_EQ(ini.Bytes(), "[s]\nk=2\n");
}
