// The named-lock primitive under FileMutexObject and the engine's writer lock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ini/Engine.h"
#include "platform/os/NamedLock.h"
#include "tests/support/Platform.h"
#include "tests/support/TestSupport.h"

using namespace tarvo_test;
using TarvoSDK::os::LockPurpose;
using TarvoSDK::os::LockResult;
using TarvoSDK::os::NamedLock;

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

TEST(NamedLock, LockFilesLiveInAPrivateFolderAndStay) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    TempDir dir;
    ScopedEnv runtime(L"XDG_RUNTIME_DIR", dir.path().wstring().c_str());
    const fs::path folder = dir.path() / "tarvo-locks";
    {
        NamedLock lock;
        ASSERT_EQ(lock.Acquire(LockPurpose::EngineWriter, dir.file(L"x.ini"), 0),
                  LockResult::Acquired);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        ++files;
    }
    EXPECT_EQ(files, 1u); // never deleted, so that no two holders can lock two different files
    EXPECT_FALSE(fs::exists(dir.path() / "x.ini"));
    // A relative path names the same lock as its absolute form.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    NamedLock absolute;
    ASSERT_EQ(absolute.Acquire(LockPurpose::FileMutex, dir.file(L"x.ini"), 0),
              LockResult::Acquired);
    NamedLock relative;
    EXPECT_EQ(relative.Acquire(LockPurpose::FileMutex, L"x.ini", 0), LockResult::TimedOut);
    fs::current_path(previous);
}

TEST(NamedLock, ReadsNeverWaitForTheWriterLock) {
    TempDir dir;
    const std::wstring path = dir.file(L"a.ini");
    WriteBytes(fs::path(path), "[s]\nk=v\n");
    TarvoSDK::ini::EngineOptions options;
    options.writerLockTimeoutMilliseconds = 50;
    TarvoSDK::ini::Engine engine(TarvoSDK::os::RealFileSystem(), options);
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
