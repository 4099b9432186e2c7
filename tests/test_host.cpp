// Host identity, modes and folders as the environment sets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "os/System.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/HostTesting.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo_test::kWindows;
using tarvo_test::ScopedEnv;
using tarvo_test::TempDir;
namespace fs = std::filesystem;
namespace HostTesting = TarvoSDK::Util::HostTesting;

// Expected paths are joined with the platform's separator, since the composed folders are compared
// as exact text.
const std::wstring kSep = kWindows ? L"\\" : L"/";

// Turns a WStr into a std::wstring, so that comparisons are made on the text and failures print
// it.
std::wstring textOf(const WStr& s) {
    return s.data();
}

// Each row pairs a variable with the function that reads it, so all four names go through the same
// three cases: unset, empty and set.
TEST(HostIdentity, NamesFromTheEnvironmentWithDefaults) {
    const struct {
        const wchar_t* variable;
        WStr (*query)();
        const wchar_t* fallback;
    } names[] = {
        {L"TARVOUTIL_COMPANY", &UtilityInterface::GetCompanyName, L"Zevr"},
        {L"TARVOUTIL_PRODUCT", &UtilityInterface::GetProductName, L"Tarvo"},
        {L"TARVOUTIL_LANGUAGE", &TarvoSDK::Util::GetLanguagePackDirName, L"en-US"},
        {L"TARVOUTIL_PLUGIN_INI", &UtilGetPluginIniFilename, L"Plugin.ini"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(tarvo_test::Narrow(n.variable));
        {
            const ScopedEnv unset(n.variable, nullptr);
            EXPECT_EQ(textOf(n.query()), n.fallback);
        }
        {
            // An empty variable counts as unset and gives the default, not an empty name.
            const ScopedEnv empty(n.variable, L"");
            EXPECT_EQ(textOf(n.query()), n.fallback);
        }
        // A set value comes back unchanged, with its space and its non-ASCII letter.
        const ScopedEnv set(n.variable, L"Own Name \u00E4");
        EXPECT_EQ(textOf(n.query()), L"Own Name \u00E4");
    }
}

TEST(HostModes, FlagsFromTheEnvironmentAskedAfreshEachTime) {
    const struct {
        const wchar_t* variable;
        bool (*query)();
        bool fallback;
    } modes[] = {
        {L"TARVOUTIL_PROFILE_DIRS", &IsUsingProfileDirectories, true},
        {L"TARVOUTIL_ROAMING", &IsUsingRoamingProfiles, false},
        {L"TARVOUTIL_LOW_INTEGRITY", &TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode, false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(tarvo_test::Narrow(m.variable));
        // Only the exact texts "1" and "0" decide; empty text, "yes" and " 1" with its leading
        // space give the mode's default. For profile directories, whose default is true, " 1"
        // therefore yields true, and for the other two false. The closing "1" follows values that
        // gave the default, so a remembered answer would fail in the modes that default to false.
        const struct {
            const wchar_t* value;
            bool expected;
        } values[] = {{L"1", true},         {L"0", false},       {L"", m.fallback},
                      {L"yes", m.fallback}, {L" 1", m.fallback}, {L"1", true}};
        for (const auto& v : values) {
            const ScopedEnv set(m.variable, v.value);
            EXPECT_EQ(m.query(), v.expected) << tarvo_test::Narrow(v.value);
        }
        const ScopedEnv unset(m.variable, nullptr);
        // Unset low integrity asks the process token on Windows, which the test cannot choose.
        if (!kWindows || m.query != &TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode) {
            EXPECT_EQ(m.query(), m.fallback);
        }
    }
}

TEST(HostModes, EachQueryIsCounted) {
    // The counters run on through the whole process and other tests raise them too, so only the
    // differences are compared. The calls number one, two and three so that a query counted under
    // the wrong mode shows up.
    const auto before = HostTesting::GetModeQueryCounts();
    IsUsingProfileDirectories();
    IsUsingRoamingProfiles();
    IsUsingRoamingProfiles();
    TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode();
    TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode();
    TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode();
    const auto after = HostTesting::GetModeQueryCounts();
    EXPECT_EQ(after.profileDirectories - before.profileDirectories, 1u);
    EXPECT_EQ(after.roamingProfiles - before.roamingProfiles, 2u);
    EXPECT_EQ(after.lowIntegrity - before.lowIntegrity, 3u);
}

// With true as the second argument only a regular file counts, with false a folder does as well.
// Missing, null and empty names give false.
TEST(HostFiles, UtilFileExists) {
    TempDir dir;
    tarvo_test::WriteBytes(dir.path() / "Tarvo.ini", "");
    const std::wstring file = dir.file(L"Tarvo.ini");
    const std::wstring folder = dir.path().wstring();
    EXPECT_TRUE(UtilFileExists(file.c_str(), true));
    EXPECT_TRUE(UtilFileExists(file.c_str(), false));
    EXPECT_FALSE(UtilFileExists(folder.c_str(), true));
    EXPECT_TRUE(UtilFileExists(folder.c_str(), false));
    EXPECT_FALSE(UtilFileExists(dir.file(L"missing.ini").c_str(), true));
    EXPECT_FALSE(UtilFileExists(dir.file(L"missing.ini").c_str(), false));
    EXPECT_FALSE(UtilFileExists(nullptr, true));
    EXPECT_FALSE(UtilFileExists(L"", false));
}

// On POSIX the user's folders lie in a temporary home. Windows has only the shell's folders
// (of the test's Wine prefix): a company name of its own per run keeps what the tests make
// there apart, so that it can be removed again.
class TryCSIDLDirTest : public testing::Test {
protected:
    // Clears the XDG variables as well as setting HOME, because a value inherited from the user's
    // session would lead the folders out of the temporary home. The optionals are filled here, not
    // in initializers, so that Windows leaves its environment alone.
    TryCSIDLDirTest() {
        if (!kWindows) {
            home_.emplace(L"HOME", homeDir_.path().wstring().c_str());
            for (const wchar_t* name : {L"XDG_CONFIG_HOME", L"XDG_DATA_HOME", L"XDG_DOCUMENTS_DIR"})
                xdg_[xdgCount_++].emplace(name, nullptr);
        }
    }
    static std::wstring uniqueCompany() {
        std::random_device device;
        return L"TarvoTest" + std::to_wstring(device());
    }

    // The order of these members matters. The constructor needs homeDir_ before it sets HOME, and
    // companyVar_ reads company_ in its initializer. Destruction runs backwards, so the variables
    // go before the temporary home does.
    TempDir homeDir_;
    std::optional<ScopedEnv> home_;
    std::optional<ScopedEnv> xdg_[3];
    int xdgCount_ = 0;
    const std::wstring company_ = uniqueCompany();
    const ScopedEnv companyVar_{L"TARVOUTIL_COMPANY", company_.c_str()};
    const ScopedEnv productVar_{L"TARVOUTIL_PRODUCT", L"Product"};
    const ScopedEnv languageVar_{L"TARVOUTIL_LANGUAGE", L"de-DE"};
};

TEST_F(TryCSIDLDirTest, ComposesUnderTheShellFolderAndCreatesTheFolder) {
    for (int csidl : {5, 26, 28, 40}) {
        SCOPED_TRACE(csidl);
        // The base folder is asked from the system layer directly, so the test checks what
        // TryCSIDLDir appends to it: company, product, language and the subfolder.
        const std::wstring shell = TarvoSDK::os::Real().ShellFolderPath(csidl);
        ASSERT_FALSE(shell.empty());
        if (!kWindows) {
            // rfind with position 0 is a prefix test: the folder must lie in the temporary home
            // before anything is created there.
            EXPECT_EQ(shell.rfind(homeDir_.path().wstring(), 0), 0u);
        }
        const std::wstring base = shell + kSep + company_ + kSep + L"Product" + kSep + L"de-DE";
        // The old text must be replaced, not appended to.
        WStr out(L"previous");
        EXPECT_TRUE(TryCSIDLDir(csidl, L"Plugins", out));
        EXPECT_EQ(textOf(out), base + kSep + L"Plugins" + kSep);
        EXPECT_TRUE(fs::is_directory(fs::path(base + kSep + L"Plugins")));

        // Without a subfolder, and with separators around one: one separator at the end.
        EXPECT_TRUE(TryCSIDLDir(csidl, nullptr, out));
        EXPECT_EQ(textOf(out), base + kSep);
        EXPECT_TRUE(TryCSIDLDir(csidl, L"", out));
        EXPECT_EQ(textOf(out), base + kSep);
        // On POSIX this is "/a/b//": the leading separator and the doubled one at the end are
        // dropped, which gives "a/b/" below the base.
        const std::wstring nested = kSep + L"a" + kSep + L"b" + kSep + kSep;
        EXPECT_TRUE(TryCSIDLDir(csidl, nested.c_str(), out));
        EXPECT_EQ(textOf(out), base + kSep + L"a" + kSep + L"b" + kSep);
        EXPECT_TRUE(fs::is_directory(fs::path(base + kSep + L"a" + kSep + L"b")));

        // Removes the whole company folder before the next round. The error code keeps a failed
        // removal from throwing and ending the test.
        std::error_code ignored;
        fs::remove_all(fs::path(shell + kSep + company_), ignored);
    }
}

TEST_F(TryCSIDLDirTest, UnknownShellFoldersGiveNothing) {
    for (int csidl : {-1, 0, 2, 27, 1000}) {
        // Starts with text in it to show that an unknown folder number empties the result as well
        // as returning false.
        WStr out(L"previous");
        EXPECT_FALSE(TryCSIDLDir(csidl, L"x", out)) << csidl;
        EXPECT_EQ(out.Length(), 0) << csidl;
    }
}

TEST_F(TryCSIDLDirTest, PosixFoldersFollowHomeAndXdg) {
    if (kWindows)
        GTEST_SKIP() << "Windows asks the shell; see the test above";
    const std::wstring home = homeDir_.path().wstring();
    // Set after the fixture has cleared it, so this one folder follows its variable while the
    // others fall back to their places under the home. Number 26 thus gives "/cfg" below the home,
    // then company, product and language, and 28 gives "/.local/share" with the same tail.
    const ScopedEnv config(L"XDG_CONFIG_HOME", (home + L"/cfg").c_str());
    const std::wstring tail = L"/" + company_ + L"/Product/de-DE/";
    const struct {
        int csidl;
        std::wstring expected;
    } cases[] = {
        {26, home + L"/cfg" + tail},
        {28, home + L"/.local/share" + tail},
        {5, home + L"/Documents" + tail},
        {40, home + tail},
    };
    for (const auto& c : cases) {
        WStr out;
        EXPECT_TRUE(TryCSIDLDir(c.csidl, nullptr, out)) << c.csidl;
        EXPECT_EQ(textOf(out), c.expected) << c.csidl;
        EXPECT_TRUE(fs::is_directory(fs::path(c.expected))) << c.csidl;
    }

    // A folder that cannot be made: the path is still composed, the result is false.
    tarvo_test::WriteBytes(homeDir_.path() / "blocker", "a file");
    // The data folder now points at a regular file, so no directory can be made below it. Unlike
    // an unknown number, this leaves the full path in the result, and only the return value tells
    // of the failure.
    const ScopedEnv blocked(L"XDG_DATA_HOME", (home + L"/blocker").c_str());
    WStr out;
    EXPECT_FALSE(TryCSIDLDir(28, L"sub", out));
    EXPECT_EQ(textOf(out), home + L"/blocker" + tail + L"sub/");
}

} // namespace
