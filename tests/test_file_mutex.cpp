// FileMutexObject: a cross-process lock named after a path, across processes and threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tarvoutil/FileMutex.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;
using TarvoSDK::Util::FileMutexObject;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kProbe = SiblingProgram("ini_probe");

// Starts a probe that holds the mutex of `path` for `milliseconds` (negative: until killed)
// and waits until it holds it.
void StartHolder(ChildProcess*& child, const IniFile& ini, const fs::path& marker,
                 long milliseconds) {
    child = new ChildProcess(
        kProbe, {L"hold-mutex", ini.path(), marker.wstring(), std::to_wstring(milliseconds)});
    ASSERT_TRUE(child->started());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker)) {
        ASSERT_TRUE(child->running()) << "the holder ended early";
        ASSERT_LT(Clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

TEST(FileMutex, SecondProcessWaitsUntilTheFirstReleases) {
    IniFile ini;
    const fs::path marker = ini.dir().path() / "held";
    ChildProcess* holder = nullptr;
    StartHolder(holder, ini, marker, 700);
    std::unique_ptr<ChildProcess> owned(holder);
    const auto start = Clock::now();
    {
        FileMutexObject mutex(ini.c_str(), FileMutexObject::kWaitForever);
        EXPECT_TRUE(mutex.IsLocked());
        // The holder removes its marker before it releases the lock.
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_GE(ElapsedMs(start), 300);
    }
    EXPECT_EQ(owned->wait().exitCode, 0);
}

TEST(FileMutex, TimedWaitGivesUp) {
    IniFile ini;
    const fs::path marker = ini.dir().path() / "held";
    ChildProcess* holder = nullptr;
    StartHolder(holder, ini, marker, -1);
    std::unique_ptr<ChildProcess> owned(holder);
    const auto start = Clock::now();
    {
        FileMutexObject mutex(ini.c_str(), 200);
        EXPECT_FALSE(mutex.IsLocked());
    }
    const long waited = ElapsedMs(start);
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 5000);
    FileMutexObject immediate(ini.c_str(), 0);
    EXPECT_FALSE(immediate.IsLocked());
}

TEST(FileMutex, CrashedHolderDoesNotBlockForever) {
    IniFile ini;
    const fs::path marker = ini.dir().path() / "held";
    ChildProcess* holder = nullptr;
    StartHolder(holder, ini, marker, -1);
    std::unique_ptr<ChildProcess> owned(holder);
    owned->kill();
    owned->wait();
    const auto start = Clock::now();
    FileMutexObject mutex(ini.c_str(), 10000);
    EXPECT_TRUE(mutex.IsLocked());
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST(FileMutex, NotReentrantAndNeverTouchesTheFile) {
    IniFile ini;
    {
        FileMutexObject first(ini.c_str(), FileMutexObject::kWaitForever);
        ASSERT_TRUE(first.IsLocked());
        EXPECT_FALSE(ini.Exists()); // the lock neither creates nor opens the file
        FileMutexObject again(ini.c_str(), 50);
        EXPECT_FALSE(again.IsLocked());
        // Another thread waits too, and gets it once the first is released.
        bool gotIt = false;
        std::thread other([&] {
            FileMutexObject mine(ini.c_str(), 20);
            gotIt = mine.IsLocked();
        });
        other.join();
        EXPECT_FALSE(gotIt);
        // The file may be written (the engine's writer lock has another name) and renamed
        // while the mutex is held.
        EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 1);
        fs::rename(fs::path(ini.path()), fs::path(ini.path() + L".backup"));
        EXPECT_TRUE(fs::exists(fs::path(ini.path() + L".backup")));
    }
    FileMutexObject later(ini.c_str(), 0);
    EXPECT_TRUE(later.IsLocked());
}

TEST(FileMutex, BadPathsAreDefined) {
    FileMutexObject null(nullptr, 0);
    EXPECT_FALSE(null.IsLocked());
    FileMutexObject empty(L"", 0);
    EXPECT_FALSE(empty.IsLocked());
    // Two spellings of one path are one lock.
    IniFile ini;
    FileMutexObject first(ini.c_str(), 0);
    ASSERT_TRUE(first.IsLocked());
    const std::wstring other = (ini.dir().path() / "." / "test.ini").wstring();
    FileMutexObject second(other.c_str(), 0);
    EXPECT_FALSE(second.IsLocked());
}
