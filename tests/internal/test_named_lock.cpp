// The named-lock primitive under FileMutexObject and the engine's writer lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/NamedLock.h"
#include "tests/support/Platform.h"
#include "tests/support/TestSupport.h"
#include "util/ini/Engine.h"

using namespace tarvo_test;
using TarvoSDK::os::LockPurpose;
using TarvoSDK::os::LockResult;
using TarvoSDK::os::NamedLock;

namespace TarvoSDK {
namespace os {
// Names a result in the messages of failed checks.
void PrintTo(LockResult result, std::ostream* out) {
    *out << (result == LockResult::Acquired   ? "Acquired"
             : result == LockResult::TimedOut ? "TimedOut"
                                              : "Failed");
}
} // namespace os
} // namespace TarvoSDK

namespace {

// Changes the working folder for its lifetime.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path previous_;
};

std::size_t EntriesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

TEST(NamedLock, PurposesAreSeparateLocksOfOnePath) {
    TempDir dir;
    const std::wstring path = dir.file(L"a.ini");
    NamedLock writer;
    ASSERT_EQ(writer.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Acquired);
    NamedLock mutex;
    EXPECT_EQ(mutex.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
    NamedLock second;
    EXPECT_EQ(second.Acquire(LockPurpose::EngineWriter, path, 30), LockResult::TimedOut);
    EXPECT_EQ(second.Acquire(LockPurpose::EngineWriter, dir.file(L"b.ini"), 0),
              LockResult::Acquired);
    writer.Release();
    EXPECT_FALSE(writer.Held());
    EXPECT_EQ(second.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Acquired);
    EXPECT_FALSE(fs::exists(fs::path(path)));
}

TEST(NamedLock, WaitsForAnotherThreadToRelease) {
    TempDir dir;
    const std::wstring path = dir.file(L"a.ini");
    NamedLock first;
    ASSERT_EQ(first.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] {
        NamedLock mine;
        EXPECT_EQ(mine.Acquire(LockPurpose::FileMutex, path, TarvoSDK::os::kWaitForever),
                  LockResult::Acquired);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.Release();
    other.join();
}

// The lock belongs to the file: every way of naming it, from any working folder and in any
// environment, gives the same lock, of either purpose.
TEST(NamedLock, EverySpellingOfOneFileIsOneLock) {
    TempDir dir;
    const fs::path folder = dir.path() / "a long folder name";
    fs::create_directories(folder / "sub");
    const fs::path file = folder / "settings file.ini";
    WriteBytes(file, "[s]\n");
    const std::wstring absolute = file.wstring();
    struct Row {
        std::string name;
        std::wstring spelling;
        fs::path workingFolder; // empty: unchanged
        std::vector<EnvChange> env;
    };
    std::vector<Row> rows{
        {"relative", L"settings file.ini", folder, {}},
        {"dot_dot", (folder / "sub" / ".." / "settings file.ini").wstring(), {}, {}},
        {"relative_dot_dot", (fs::path("..") / "settings file.ini").wstring(), folder / "sub", {}},
    };
    bool linked = true;
    try {
        fs::create_directory_symlink(folder, dir.path() / "link");
    } catch (const fs::filesystem_error& error) {
        linked = false;
        std::cout << "no link to a folder here (" << error.what() << "): that row is left out\n";
    }
    if (linked)
        rows.push_back(
            {"linked_folder", (dir.path() / "link" / "settings file.ini").wstring(), {}, {}});
    if (kWindows) {
        std::wstring upper = absolute;
        for (wchar_t& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        rows.push_back({"other_case", upper, {}, {}});
        rows.push_back({"forward_slashes", file.generic_wstring(), {}, {}});
        rows.push_back({"long_path_prefix", L"\\\\?\\" + absolute, {}, {}});
        const std::wstring shortFolder = platform::ShortPath(folder.wstring());
        const std::wstring shortFile = platform::ShortPath(absolute);
        if (shortFolder.empty() || shortFolder == folder.wstring() || shortFile == absolute) {
            std::cout << "no 8.3 short names here: those rows are left out\n";
        } else {
            rows.push_back({"short_folder", shortFolder + L"\\settings file.ini", {}, {}});
            rows.push_back({"short_name", shortFile, {}, {}});
            rows.push_back({"short_name_long_path_prefix", L"\\\\?\\" + shortFile, {}, {}});
        }
    } else {
        for (const char* sub : {"runtime", "home", "tmp"})
            fs::create_directory(dir.path() / sub);
        const EnvChange noRuntime{L"XDG_RUNTIME_DIR", std::nullopt};
        const EnvChange noCache{L"XDG_CACHE_HOME", std::nullopt};
        rows.push_back(
            {"dot_and_double_slash", folder.wstring() + L"/.//settings file.ini", {}, {}});
        rows.push_back({"other_runtime_dir",
                        absolute,
                        {},
                        {{L"XDG_RUNTIME_DIR", (dir.path() / "runtime").wstring()}}});
        rows.push_back({"home_without_runtime_dir",
                        absolute,
                        {},
                        {noRuntime, noCache, {L"HOME", (dir.path() / "home").wstring()}}});
        rows.push_back({"no_home",
                        absolute,
                        {},
                        {noRuntime,
                         noCache,
                         {L"HOME", std::nullopt},
                         {L"TMPDIR", (dir.path() / "tmp").wstring()}}});
    }
    for (const Row& row : rows) {
        for (const LockPurpose purpose : {LockPurpose::EngineWriter, LockPurpose::FileMutex}) {
            SCOPED_TRACE(row.name + (purpose == LockPurpose::EngineWriter ? " writer" : " mutex"));
            NamedLock held;
            ASSERT_EQ(held.Acquire(purpose, absolute, 0), LockResult::Acquired);
            std::vector<std::unique_ptr<ScopedEnv>> env;
            for (const auto& [name, value] : row.env)
                env.push_back(
                    std::make_unique<ScopedEnv>(name.c_str(), value ? value->c_str() : nullptr));
            std::optional<ScopedWorkingFolder> working;
            if (!row.workingFolder.empty())
                working.emplace(row.workingFolder);
            NamedLock other;
            EXPECT_EQ(other.Acquire(purpose, row.spelling, 0), LockResult::TimedOut);
            held.Release();
            EXPECT_EQ(other.Acquire(purpose, row.spelling, 0), LockResult::Acquired);
        }
    }
    // Other files are other locks, also before they exist: the same name in another folder,
    // another name in the same folder.
    NamedLock held;
    ASSERT_EQ(held.Acquire(LockPurpose::EngineWriter, absolute, 0), LockResult::Acquired);
    for (const fs::path& other : {folder / "sub" / "settings file.ini", folder / "other.ini"}) {
        NamedLock lock;
        EXPECT_EQ(lock.Acquire(LockPurpose::EngineWriter, other.wstring(), 0), LockResult::Acquired)
            << other.string();
    }
    NamedLock missing;
    ASSERT_EQ(missing.Acquire(LockPurpose::EngineWriter, (folder / "new.ini").wstring(), 0),
              LockResult::Acquired);
    const ScopedWorkingFolder working(folder / "sub");
    NamedLock relative;
    EXPECT_EQ(
        relative.Acquire(LockPurpose::EngineWriter, (fs::path("..") / "new.ini").wstring(), 0),
        LockResult::TimedOut);
}

// Two names of one file (hard links, here in two folders) share its writer lock.
TEST(NamedLock, HardLinksOfOneFileShareTheWriterLock) {
    TempDir dir;
    const fs::path first = dir.path() / "first.ini";
    const fs::path second = dir.path() / "other folder" / "second.ini";
    fs::create_directory(second.parent_path());
    WriteBytes(first, "[s]\n");
    fs::create_hard_link(first, second);
    NamedLock one;
    ASSERT_EQ(one.Acquire(LockPurpose::EngineWriter, first.wstring(), 0), LockResult::Acquired);
    NamedLock two;
    EXPECT_EQ(two.Acquire(LockPurpose::EngineWriter, second.wstring(), 20), LockResult::TimedOut);
    if (platform::HasPosixProcessControls()) {
        // POSIX: a record lock, which leaves the file's flock to readers and the rewrite.
        EXPECT_TRUE(platform::CanLockFile(second.string()));
    }
    one.Release();
    ASSERT_EQ(two.Acquire(LockPurpose::EngineWriter, second.wstring(), 0), LockResult::Acquired);
    EXPECT_EQ(one.Acquire(LockPurpose::EngineWriter, first.wstring(), 0), LockResult::TimedOut);
    two.Release();
    // Once the names are two files again, they are two locks.
    fs::remove(second);
    WriteBytes(second, "[s]\n");
    ASSERT_EQ(one.Acquire(LockPurpose::EngineWriter, first.wstring(), 0), LockResult::Acquired);
    EXPECT_EQ(two.Acquire(LockPurpose::EngineWriter, second.wstring(), 0), LockResult::Acquired);
}

// POSIX: the lock is a hidden file beside the file, one per purpose; it is never deleted (so
// that two holders can never lock two different files of one name), and making it neither
// creates nor opens the file.
TEST(NamedLock, LockFilesLieBesideTheFileAndStay) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    TempDir dir;
    const std::wstring path = dir.file(L"x.ini");
    const std::string writerLock = (dir.path() / ".x.ini.lock").string();
    const std::string mutexLock = (dir.path() / ".x.ini.mutex").string();
    for (int round = 0; round < 2; ++round) {
        NamedLock writer;
        ASSERT_EQ(writer.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Acquired);
        NamedLock mutex;
        ASSERT_EQ(mutex.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
        EXPECT_FALSE(platform::CanLockFile(writerLock));
        EXPECT_FALSE(platform::CanLockFile(mutexLock));
        writer.Release();
        EXPECT_TRUE(platform::CanLockFile(writerLock));
        EXPECT_FALSE(platform::CanLockFile(mutexLock));
    }
    EXPECT_TRUE(fs::is_regular_file(dir.path() / ".x.ini.lock"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / ".x.ini.mutex"));
    EXPECT_FALSE(fs::exists(dir.path() / "x.ini"));
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// POSIX: who may write the file may open its lock file, and no one else: the lock file has the
// file's permissions for reading and writing where the file may be written, and the owner's
// always. A lock made before the file exists follows the permissions that a new file gets.
TEST(NamedLock, LockFileMayBeOpenedByWhoMayWriteTheFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    using fs::perms;
    const perms ownerRw = perms::owner_read | perms::owner_write;
    const perms groupRw = perms::group_read | perms::group_write;
    const perms othersRw = perms::others_read | perms::others_write;
    struct Row {
        const char* name;
        perms file;
        perms lock;
    };
    const Row rows[] = {
        {"private", ownerRw, ownerRw},
        {"readable_by_all", ownerRw | perms::group_read | perms::others_read, ownerRw},
        {"group_writes", ownerRw | groupRw | perms::others_read, ownerRw | groupRw},
        {"all_write", ownerRw | groupRw | othersRw, ownerRw | groupRw | othersRw},
        {"group_writes_only", ownerRw | perms::group_write, ownerRw | groupRw},
        {"read_only", perms::owner_read | perms::group_read, ownerRw},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path file = dir.path() / "x.ini";
        WriteBytes(file, "[s]\n");
        fs::permissions(file, row.file);
        NamedLock lock;
        ASSERT_EQ(lock.Acquire(LockPurpose::EngineWriter, file.wstring(), 0), LockResult::Acquired);
        EXPECT_EQ(fs::status(dir.path() / ".x.ini.lock").permissions(), row.lock);
    }
    // No file yet: as a new file will be made (0666 less the umask), seen through a file of
    // the standard library's.
    TempDir dir;
    WriteBytes(dir.path() / "probe", "");
    const perms made = fs::status(dir.path() / "probe").permissions();
    perms expected = ownerRw;
    if ((made & perms::group_write) != perms::none)
        expected |= groupRw;
    if ((made & perms::others_write) != perms::none)
        expected |= othersRw;
    NamedLock lock;
    ASSERT_EQ(lock.Acquire(LockPurpose::EngineWriter, dir.file(L"x.ini"), 0), LockResult::Acquired);
    EXPECT_EQ(fs::status(dir.path() / ".x.ini.lock").permissions(), expected);
}

// POSIX: a lock file that is a link or a folder is refused and left as it is; nothing is
// created or changed where a link points.
TEST(NamedLock, LockFileThatIsNoPlainFileIsRefused) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    TempDir dir;
    const fs::path lockFile = dir.path() / ".x.ini.lock";
    const fs::path victim = dir.path() / "victim";
    WriteBytes(victim, "precious");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const std::wstring path = dir.file(L"x.ini");
    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        NamedLock lock;
        EXPECT_EQ(lock.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Failed);
        EXPECT_FALSE(lock.Held());
    };
    fs::create_symlink(victim, lockFile);
    refused("link to a file");
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(lockFile);
    fs::create_symlink(dir.path() / "missing", lockFile);
    refused("dangling link");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    fs::remove(lockFile);
    fs::create_directory(lockFile);
    refused("folder");
    fs::remove(lockFile);
    NamedLock lock;
    EXPECT_EQ(lock.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Acquired);
}

// POSIX: a lock file that another program replaces while a process waits for it is no lock any
// more; the waiter locks the file that is there now, which a newcomer then finds locked.
TEST(NamedLock, LockFileReplacedWhileWaitingIsLockedAgain) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    TempDir dir;
    const std::wstring path = dir.file(L"x.ini");
    const fs::path lockFile = dir.path() / ".x.ini.mutex";
    const fs::path marker = dir.path() / "held";
    NamedLock first;
    ASSERT_EQ(first.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
    ChildProcess waiter(SiblingProgram("ini_probe"),
                        {L"hold-mutex", path, marker.wstring(), L"800"});
    ASSERT_TRUE(waiter.started());
    // Time for the waiter to open the lock file and wait on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WriteBytes(dir.path() / "new-lock", "");
    fs::rename(dir.path() / "new-lock", lockFile);
    first.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && waiter.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(marker)) << "the waiter never got the lock";
    EXPECT_FALSE(platform::CanLockFile(lockFile.string()));
    EXPECT_EQ(first.Acquire(LockPurpose::FileMutex, path, 0), LockResult::TimedOut);
    EXPECT_EQ(waiter.wait().exitCode, 0);
}

// A lock tells its next holder whether a holder may have died holding it, so that the engine
// looks for what a dead writer left only then: Windows knows it from an abandoned mutex (which
// this process keeps open once made); an flock keeps no such record.
TEST(NamedLock, TellsWhetherAHolderMayHaveDied) {
    TempDir dir;
    const std::wstring path = dir.file(L"x.ini");
    NamedLock own;
    ASSERT_EQ(own.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
    own.Release();

    const fs::path marker = dir.path() / "held";
    ChildProcess holder(SiblingProgram("ini_probe"),
                        {L"hold-mutex", path, marker.wstring(), L"-1"});
    ASSERT_TRUE(holder.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && holder.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(marker)) << "the holder never got the lock";
    holder.kill();
    holder.wait();
    ASSERT_EQ(own.Acquire(LockPurpose::FileMutex, path, 10000), LockResult::Acquired);
    EXPECT_TRUE(own.LastHolderMayHaveDied()) << "after a holder that was killed";
    own.Release();

    ASSERT_EQ(own.Acquire(LockPurpose::FileMutex, path, 0), LockResult::Acquired);
    EXPECT_EQ(own.LastHolderMayHaveDied(), !kWindows) << "after a holder that let it go";
}

TEST(NamedLock, ReadsNeverWaitForTheWriterLock) {
    TempDir dir;
    const std::wstring path = dir.file(L"a.ini");
    WriteBytes(fs::path(path), "[s]\nk=v\n");
    TarvoSDK::ini::EngineOptions options;
    options.writerLockTimeoutMilliseconds = 50;
    TarvoSDK::ini::Engine engine(TarvoSDK::os::Real(), options);
    NamedLock held;
    ASSERT_EQ(held.Acquire(LockPurpose::EngineWriter, path, 0), LockResult::Acquired);
    wchar_t buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Read(L"s", L"k", L"", buffer, 16, path.c_str()), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // A writer gives up after its timeout and reports the failure.
    EXPECT_EQ(engine.Write(L"s", L"k", L"w", path.c_str()), 0);
    EXPECT_EQ(ReadBytes(fs::path(path)), "[s]\nk=v\n");
}
