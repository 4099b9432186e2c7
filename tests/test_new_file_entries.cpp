// Entries that a new INI file starts with: a write of a value that creates a registered file
// stores them in the same replace, exactly as registered; files that exist and deletes on a
// missing file are left alone.
#include <gtest/gtest.h>

#include <string>

#include "tarvoutil/Expansion.h"
#include "tarvoutil/NewFileEntries.h"
#include "tarvoutil/RegistryTesting.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;
using TarvoSDK::Util::EnvironmentExpansionSettings;
using TarvoSDK::Util::IniRuleSetMapper;
using TarvoSDK::Util::NewFileEntries;

namespace {

class NewFileEntriesTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        TarvoSDK::Util::RegistryTesting::ClearNewFileEntries();
        TarvoSDK::Util::RegistryTesting::ClearIniRules();
        EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    }

    void registerInstallPath(const std::wstring& file, const std::wstring& folder) const {
        ASSERT_TRUE(
            NewFileEntries::Instance().Register(file, L"Directories", L"InstallPath", folder));
    }

    IniFile ini_;
    const std::wstring folder_ = ini_.dir().file(L"Install");
};

} // namespace

TEST_F(NewFileEntriesTest, TheWriteThatCreatesTheFileStoresTheEntriesFirst) {
    registerInstallPath(ini_.path(), folder_);
    ASSERT_TRUE(NewFileEntries::Instance().Register(ini_.path(), L"General", L"Kind", L"user"));
    ASSERT_EQ(Put(ini_.path(), L"Viewport", L"Width", L"640"), 1);
    EXPECT_EQ(Names(ini_.path(), nullptr), L"Directories|General|Viewport|");
    EXPECT_EQ(Value(ini_.path(), L"Directories", L"InstallPath"), folder_);
    EXPECT_EQ(Value(ini_.path(), L"General", L"Kind"), L"user");
    EXPECT_EQ(Value(ini_.path(), L"Viewport", L"Width"), L"640");
    if (!kWindows) {
        EXPECT_EQ(ini_.Bytes(), "[Directories]\nInstallPath=" + Narrow(folder_) +
                                    "\n[General]\nKind=user\n[Viewport]\nWidth=640\n");
    }

    // Once the file exists, writes change only their own line.
    ASSERT_EQ(Put(ini_.path(), L"Directories", L"InstallPath", nullptr), 1);
    ASSERT_EQ(Put(ini_.path(), L"Viewport", L"Height", L"480"), 1);
    EXPECT_EQ(Value(ini_.path(), L"Directories", L"InstallPath", L"none"), L"none");
}

TEST_F(NewFileEntriesTest, TheWritesOwnValueWinsAndIsWrittenEvenWhenItEqualsTheEntry) {
    registerInstallPath(ini_.path(), folder_);
    // The same value as the entry: nothing changes against the seeded start, yet the file must
    // be created.
    ASSERT_EQ(Put(ini_.path(), L"directories", L" installpath ", folder_.c_str()), 1);
    ASSERT_TRUE(ini_.Exists());
    EXPECT_EQ(Names(ini_.path(), L"Directories"), L"InstallPath|");

    IniFile other;
    registerInstallPath(other.path(), folder_);
    ASSERT_EQ(Put(other.path(), L"Directories", L"InstallPath", L"mine"), 1);
    EXPECT_EQ(Value(other.path(), L"Directories", L"InstallPath"), L"mine");
    EXPECT_EQ(Names(other.path(), L"Directories"), L"InstallPath|");
}

TEST_F(NewFileEntriesTest, FilesThatExistAndDeletesOnAMissingFileGetNoEntries) {
    registerInstallPath(ini_.path(), folder_);
    // A delete finds nothing to delete and creates nothing.
    ASSERT_EQ(Put(ini_.path(), L"S", L"K", nullptr), 1);
    ASSERT_EQ(Put(ini_.path(), L"S", nullptr, nullptr), 1);
    EXPECT_FALSE(ini_.Exists());
    // An existing file, even an empty one, is another program's or an earlier one's.
    ini_.Set("");
    ASSERT_EQ(Put(ini_.path(), L"S", L"K", L"V"), 1);
    EXPECT_EQ(Names(ini_.path(), nullptr), L"S|");

    // A file without entries is created with its own value only.
    IniFile plain;
    ASSERT_EQ(Put(plain.path(), L"S", L"K", L"V"), 1);
    EXPECT_EQ(Names(plain.path(), nullptr), L"S|");
}

TEST_F(NewFileEntriesTest, EntriesAreStoredExactlyEvenWithTokenSupportOn) {
    // The folder is the root of the file's token rule: a written value would be stored with
    // the token, which reads back as the folder only while token support is on.
    registerInstallPath(ini_.path(), folder_);
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(ini_.path(), folder_, L"%TARVO_NEW_ROOT%");
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    ASSERT_EQ(Put(ini_.path(), L"Directories", L"Scenes", folder_.c_str()), 1);
    EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    EXPECT_EQ(Value(ini_.path(), L"Directories", L"InstallPath"), folder_);
    EXPECT_EQ(Value(ini_.path(), L"Directories", L"Scenes"), L"%TARVO_NEW_ROOT%");
}

TEST_F(NewFileEntriesTest, PathsCompareAsPathsAndUnsafeEntriesAreRefused) {
    const std::wstring sep(1, fs::path::preferred_separator);
    const std::wstring spelled = ini_.dir().path().wstring() + sep + L"." + sep + sep + L"test.ini";
    registerInstallPath(spelled, folder_);
    ASSERT_EQ(Put(ini_.path(), L"S", L"K", L"V"), 1);
    EXPECT_EQ(Value(ini_.path(), L"Directories", L"InstallPath"), folder_);

    NewFileEntries& entries = NewFileEntries::Instance();
    EXPECT_FALSE(entries.Register(L"", L"S", L"K", L"V"));
    EXPECT_FALSE(entries.Register(ini_.path(), L"S\n[T]", L"K", L"V"));
    EXPECT_FALSE(entries.Register(ini_.path(), L"S", L"K=L", L"V"));
    EXPECT_FALSE(entries.Register(ini_.path(), L"S", L" [K", L"V"));
    EXPECT_FALSE(entries.Register(ini_.path(), L"S", L";K", L"V"));
    EXPECT_FALSE(entries.Register(ini_.path(), L"S", L"K", std::wstring(L"V\0W", 3)));
    ASSERT_EQ(entries.EntriesOf(ini_.c_str()).size(), 1u);
    // Registering a key again replaces its value.
    ASSERT_TRUE(entries.Register(ini_.path(), L"Directories", L"InstallPath", L"other"));
    const auto list = entries.EntriesOf(spelled.c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, L"other");
}
