// ConfigManager::validateAndFixINIFile on real files in a per-user profile of the test's own:
// when the per-user INI file and the plug-in INI file beside it are moved to backups, when they
// stay, and what the cross-process lock guarantees.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/System.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/FileMutex.h"
#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tarvoutil/SystemTesting.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/PlatformFacts.h"
#include "tests/support/ProfileSandbox.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::Narrow;
using tarvo_test::ReadBytes;
using tarvo_test::WriteBytes;

const char kPluginBytes[] = "[Plugins]\r\nFirst=1\r\n";
const char kOldBackup[] = "old backup";

fs::path backupOf(const fs::path& file) {
    return fs::path(file) += ".backup";
}

// The folder of this process's tarvoconfig library.
fs::path libraryFolder() {
    return fs::path(TarvoSDK::os::Real().ModulePathOf(reinterpret_cast<const void*>(&getCfgMgr)))
        .parent_path();
}

std::string iniWithInstallPath(const std::string& value) {
    return "[General]\r\nUser=1\r\n[Directories]\r\nScenes=s\r\nInstallPath=" + value + "\r\n";
}

// The files of `folder`, the lock file of the validation's mutex left out.
std::set<std::wstring> entriesOf(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!tarvo_test::IsLockFile(entry.path()))
            names.insert(entry.path().filename().wstring());
    }
    return names;
}

class ProfileValidationTest : public ::testing::Test {
protected:
    tarvo_test::ProfileSandbox sandbox;

    void writeFiles(const std::string& iniBytes, bool roaming = false) {
        WriteBytes(sandbox.iniFile(roaming), iniBytes);
        WriteBytes(sandbox.pluginFile(roaming), kPluginBytes);
    }

    void expectUntouched(const std::string& iniBytes, bool roaming = false) {
        EXPECT_EQ(ReadBytes(sandbox.iniFile(roaming)), iniBytes);
        EXPECT_EQ(ReadBytes(sandbox.pluginFile(roaming)), kPluginBytes);
        EXPECT_FALSE(fs::exists(backupOf(sandbox.iniFile(roaming))));
        EXPECT_FALSE(fs::exists(backupOf(sandbox.pluginFile(roaming))));
    }

    void expectMoved(const std::string& iniBytes, bool roaming = false) {
        EXPECT_FALSE(fs::exists(sandbox.iniFile(roaming)));
        EXPECT_FALSE(fs::exists(sandbox.pluginFile(roaming)));
        ASSERT_TRUE(fs::exists(backupOf(sandbox.iniFile(roaming))));
        ASSERT_TRUE(fs::exists(backupOf(sandbox.pluginFile(roaming))));
        EXPECT_EQ(ReadBytes(backupOf(sandbox.iniFile(roaming))), iniBytes);
        EXPECT_EQ(ReadBytes(backupOf(sandbox.pluginFile(roaming))), kPluginBytes);
    }

    void removeAll() {
        for (const fs::path& file : {sandbox.iniFile(), sandbox.pluginFile()}) {
            fs::remove_all(file);
            fs::remove_all(backupOf(file));
        }
    }
};

// --- Nothing moves -----------------------------------------------------------------------------

TEST_F(ProfileValidationTest, OutsideProfileModeNothingMoves) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    writeFiles(foreign);
    // Outside profile mode the default INI directory is a language folder beside the library;
    // a foreign file there stays too.
    const std::wstring language = L"lang-" + sandbox.company();
    const tarvo_test::ScopedEnv languageEnv(L"TARVOUTIL_LANGUAGE", language.c_str());
    const fs::path besideLibrary = libraryFolder() / language;
    fs::create_directories(besideLibrary);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } cleanup{besideLibrary};
    WriteBytes(besideLibrary / L"Tarvo.ini", foreign);
    WriteBytes(besideLibrary / L"Plugin.ini", kPluginBytes);

    const tarvo_test::ScopedEnv profileOff(L"TARVOUTIL_PROFILE_DIRS", L"0");
    ConfigManager::validateAndFixINIFile();

    EXPECT_EQ(entriesOf(besideLibrary), (std::set<std::wstring>{L"Tarvo.ini", L"Plugin.ini"}));
    const tarvo_test::ScopedEnv profileOn(L"TARVOUTIL_PROFILE_DIRS", L"1");
    const tarvo_test::ScopedEnv languageDefault(L"TARVOUTIL_LANGUAGE", nullptr);
    expectUntouched(foreign);
}

TEST_F(ProfileValidationTest, WithoutIniFileEvenPluginFileStays) {
    WriteBytes(sandbox.pluginFile(), kPluginBytes);
    ConfigManager::validateAndFixINIFile();
    EXPECT_EQ(entriesOf(sandbox.profileDir()), (std::set<std::wstring>{L"Plugin.ini"}));
}

TEST_F(ProfileValidationTest, InstallPathNamingThisLibraryFolderKeepsBothFiles) {
    const fs::path folder = libraryFolder();
    const std::string text = Narrow(folder.wstring());
    const std::string sep = Narrow(std::wstring(1, fs::path::preferred_separator));
    const std::string leaf = Narrow(folder.filename().wstring());
    // A spelling longer than a fixed 260-character buffer whose first 259 characters name
    // another folder (".../x"): cut to fit such a buffer, it would no longer match.
    std::string longSpelling = text;
    while (longSpelling.size() < 257)
        longSpelling += sep;
    longSpelling += sep + "x" + sep + "..";
    while (longSpelling.size() < 400)
        longSpelling += sep + ".";

    struct Row {
        const char* name;
        std::string value;
    };
    std::vector<Row> rows = {
        {"as the library reports it", text},
        {"with a trailing separator", text + sep},
        {"through the parent folder", text + sep + ".." + sep + leaf},
        {"in quotes", "\"" + text + "\""},
        {"longer than 260 characters", longSpelling},
    };
    if (tarvo_test::kWindowsHost) {
        std::string upper = text;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        rows.push_back({"in capitals", upper});
        std::string forward = text;
        for (char& c : forward)
            c = c == '\\' ? '/' : c;
        rows.push_back({"with forward slashes", forward});
    } else {
        const fs::path link = sandbox.temp().path() / "link-to-library";
        fs::create_directory_symlink(folder, link);
        rows.push_back({"through a symbolic link", Narrow(link.wstring())});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = iniWithInstallPath(row.value);
        writeFiles(bytes);
        ConfigManager::validateAndFixINIFile();
        expectUntouched(bytes);
        removeAll();
    }
}

// --- Both files move -----------------------------------------------------------------------------

TEST_F(ProfileValidationTest, ForeignFileAndPluginFileMoveReplacingOldBackups) {
    const fs::path otherFolder = sandbox.temp().path() / "other-installation";
    fs::create_directories(otherFolder);
    const std::string library = Narrow(libraryFolder().wstring());
    struct Row {
        const char* name;
        std::string iniBytes;
        bool roaming;
    };
    const Row rows[] = {
        {"another folder", iniWithInstallPath(Narrow(otherFolder.wstring())), false},
        {"a folder inside the library's", iniWithInstallPath(library + "/sub"), false},
        {"a missing folder", iniWithInstallPath(library + "-missing"), false},
        {"an empty value", iniWithInstallPath(""), false},
        {"no InstallPath key", "[Directories]\r\nScenes=s\r\n", false},
        {"no Directories section", "[General]\r\nInstallPath=x\r\n", false},
        {"an empty file", "", false},
        {"a roaming profile", iniWithInstallPath("elsewhere"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const tarvo_test::ScopedEnv roaming(L"TARVOUTIL_ROAMING", row.roaming ? L"1" : L"0");
        writeFiles(row.iniBytes, row.roaming);
        WriteBytes(backupOf(sandbox.iniFile(row.roaming)), kOldBackup);
        WriteBytes(backupOf(sandbox.pluginFile(row.roaming)), kOldBackup);
        ConfigManager::validateAndFixINIFile();
        expectMoved(row.iniBytes, row.roaming);
        removeAll();
    }
}

TEST_F(ProfileValidationTest, MissingPluginFileLeavesItsOldBackupAlone) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    WriteBytes(sandbox.iniFile(), foreign);
    WriteBytes(backupOf(sandbox.pluginFile()), kOldBackup);
    ConfigManager::validateAndFixINIFile();
    EXPECT_EQ(entriesOf(sandbox.profileDir()),
              (std::set<std::wstring>{L"Tarvo.ini.backup", L"Plugin.ini.backup"}));
    EXPECT_EQ(ReadBytes(backupOf(sandbox.iniFile())), foreign);
    EXPECT_EQ(ReadBytes(backupOf(sandbox.pluginFile())), kOldBackup);
}

// An INI file that cannot be moved stays as it is; the plug-in INI file is moved all the same.
TEST_F(ProfileValidationTest, IniFileThatCannotBeMovedStillMovesPluginFile) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    writeFiles(foreign);
    {
        // Windows: another program holds the file open without sharing its deletion; POSIX,
        // where an open file can be renamed: a non-empty folder stands at the backup name.
        const tarvo_test::RenameBlocker blocker(sandbox.iniFile(), backupOf(sandbox.iniFile()));
        ASSERT_TRUE(blocker.active());
        ConfigManager::validateAndFixINIFile();
    }
    EXPECT_EQ(ReadBytes(sandbox.iniFile()), foreign);
    EXPECT_FALSE(fs::is_regular_file(backupOf(sandbox.iniFile())));
    EXPECT_FALSE(fs::exists(sandbox.pluginFile()));
    EXPECT_EQ(ReadBytes(backupOf(sandbox.pluginFile())), kPluginBytes);
}

// --- Renames that the system refuses ----------------------------------------------------------

// The validation's renames go through the system that tarvoutil uses, here one that refuses
// chosen renames (and passes every other call on to tarvoutil's own).
class RefusedRenameTest : public ProfileValidationTest {
protected:
    tarvo_test::FaultySystem faulty{TarvoSDK::Util::SystemTesting::RealSystem()};
};

// Another program that holds the file for a moment (a scanner, an indexer) refuses a rename
// for sharing: it is tried again, and both files move.
TEST_F(RefusedRenameTest, SharingViolationIsTriedAgain) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    writeFiles(foreign);
    faulty.FailNext(tarvo_test::Step::Rename, TarvoSDK::os::IoError::SharingViolation, 0, 2);
    {
        const TarvoSDK::Util::SystemTesting::ScopedSystem installed(faulty);
        ConfigManager::validateAndFixINIFile();
    }
    EXPECT_TRUE(faulty.Fired());
    // Two refused tries and the one that moved the INI file, then the plug-in file's.
    EXPECT_EQ(faulty.Calls(tarvo_test::Step::Rename), 4u);
    expectMoved(foreign);
}

// A rename that keeps failing leaves both of its files as they were: the file in its place and
// an old backup untouched. A sharing violation is tried a bounded number of times.
TEST_F(RefusedRenameTest, FailedRenameLeavesBothFiles) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    for (const TarvoSDK::os::IoError error :
         {TarvoSDK::os::IoError::AccessDenied, TarvoSDK::os::IoError::SharingViolation}) {
        SCOPED_TRACE(static_cast<int>(error));
        writeFiles(foreign);
        WriteBytes(backupOf(sandbox.iniFile()), kOldBackup);
        WriteBytes(backupOf(sandbox.pluginFile()), kOldBackup);
        faulty.Clear();
        faulty.ResetCalls();
        faulty.FailNext(tarvo_test::Step::Rename, error, 0, -1);
        {
            const TarvoSDK::Util::SystemTesting::ScopedSystem installed(faulty);
            ConfigManager::validateAndFixINIFile();
        }
        EXPECT_EQ(ReadBytes(sandbox.iniFile()), foreign);
        EXPECT_EQ(ReadBytes(backupOf(sandbox.iniFile())), kOldBackup);
        EXPECT_EQ(ReadBytes(sandbox.pluginFile()), kPluginBytes);
        EXPECT_EQ(ReadBytes(backupOf(sandbox.pluginFile())), kOldBackup);
        // Each of the two renames: once when refused, nine tries for sharing.
        const std::size_t tries = error == TarvoSDK::os::IoError::SharingViolation ? 9 : 1;
        EXPECT_EQ(faulty.Calls(tarvo_test::Step::Rename), 2 * tries);
        removeAll();
    }
}

// --- The lock
// --------------------------------------------------------------------------------------

// Two processes start validating while this one holds the file's lock: neither touches a file
// until it is released; then one moves both files and the other finds nothing to do.
TEST_F(ProfileValidationTest, TwoProcessesValidatingAtOnceMoveTheFilesOnce) {
    const std::string foreign = iniWithInstallPath("elsewhere");
    writeFiles(foreign);
    const std::vector<tarvo_test::EnvChange> env = {
        {L"STARTUP_PROBE_MODE", std::wstring(L"validate")}};
    const fs::path probe = tarvo_test::SiblingProgram("startup_probe");
    std::optional<TarvoSDK::Util::FileMutexObject> lock;
    lock.emplace(sandbox.iniFile().wstring().c_str(),
                 TarvoSDK::Util::FileMutexObject::kWaitForever);
    ASSERT_TRUE(lock->IsLocked());
    tarvo_test::ChildProcess first(probe, {}, env);
    tarvo_test::ChildProcess second(probe, {}, env);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    expectUntouched(foreign);

    lock.reset();
    const std::vector<tarvo_test::ChildResult> results = {first.wait(), second.wait()};
    for (const auto& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("validated=1"), std::string::npos) << result.out;
    }
    EXPECT_EQ(entriesOf(sandbox.profileDir()),
              (std::set<std::wstring>{L"Tarvo.ini.backup", L"Plugin.ini.backup"}));
    expectMoved(foreign);
}

// Running out of memory at any allocation of the validation passes the exception on, releases
// the lock, and never separates the two files: both stay or both move.
TEST_F(ProfileValidationTest, OutOfMemoryReleasesTheLockAndKeepsTheFilesTogether) {
    namespace MemoryTesting = TarvoSDK::Util::MemoryTesting;
    const std::string foreign = iniWithInstallPath("elsewhere");
    writeFiles(foreign);
    std::uint64_t failures = 0;
    for (std::uint64_t skip = 0; skip < 100000; ++skip) {
        SCOPED_TRACE(skip);
        MemoryTesting::Reset();
        MemoryTesting::FailAllocations(skip, 1);
        bool threw = false;
        try {
            ConfigManager::validateAndFixINIFile();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const std::uint64_t reports = MemoryTesting::OutOfMemoryReports();
        MemoryTesting::Reset();
        if (!threw) {
            EXPECT_EQ(reports, 0u) << "a failed allocation was swallowed";
            break;
        }
        ++failures;
        const TarvoSDK::Util::FileMutexObject probeLock(sandbox.iniFile().wstring().c_str(), 2000);
        EXPECT_TRUE(probeLock.IsLocked());
        EXPECT_EQ(fs::exists(sandbox.iniFile()), fs::exists(sandbox.pluginFile()));
    }
    EXPECT_GT(failures, 0u);
    expectMoved(foreign);
}

} // namespace
