// The INI engine over a file system that can fail any single step: every failure returns 0
// and leaves the old file byte for byte, and the cache reads and parses only what changed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/ini/Engine.h"
#include "tests/internal/FaultyFileSystem.h"
#include "tests/support/TestSupport.h"

using namespace tarvo_test;
using TarvoSDK::os::IoError;

namespace {

class EngineTest : public testing::Test {
protected:
    EngineTest() : engine_(files_), path_(dir_.file(L"test.ini")) {}

    void SetFile(const std::string& bytes, bool aged = true) {
        WriteBytes(fs::path(path_), bytes);
        if (aged) // old enough for its status to be trusted
            fs::last_write_time(fs::path(path_),
                                fs::last_write_time(fs::path(path_)) - std::chrono::hours(1));
    }
    std::string Bytes() const { return ReadBytes(fs::path(path_)); }
    std::wstring Get(const wchar_t* section, const wchar_t* key) {
        wchar_t buffer[256];
        const auto n = engine_.Read(section, key, L"(default)", buffer, 256, path_.c_str());
        return std::wstring(buffer, n);
    }
    int Put(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
        return engine_.Write(section, key, value, path_.c_str());
    }
    std::size_t FolderEntries() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            (void)entry;
            ++n;
        }
        return n;
    }

    TempDir dir_;
    FaultyFileSystem files_;
    TarvoSDK::ini::Engine engine_;
    std::wstring path_;
};

struct FaultCase {
    const char* name;
    Step step;
    IoError error;
};

class WriteFaults : public EngineTest, public testing::WithParamInterface<FaultCase> {};

} // namespace

TEST_P(WriteFaults, FailedStepKeepsOldFileWhole) {
    const FaultCase& row = GetParam();
    const std::string before = "; comment\n[s]\nk=old\n";
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "cached" : "cold");
        SetFile(before);
        engine_.ResetForTesting();
        if (warm) {
            ASSERT_EQ(Get(L"s", L"k"), L"old");
        }
        files_.FailNext(row.step, row.error);
        const int written = Put(L"s", L"k", L"new");
        if (!files_.Fired()) {
            // A cached file needs no read: the step is not part of this write.
            EXPECT_TRUE(warm && row.step == Step::Read);
            files_.Clear();
            continue;
        }
        EXPECT_EQ(written, 0);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(FolderEntries(), 1u) << "a temporary file was left behind";
        EXPECT_EQ(Get(L"s", L"k"), L"old");
        // With the fault gone the same write works.
        files_.Clear();
        EXPECT_EQ(Put(L"s", L"k", L"new"), 1);
        EXPECT_EQ(Bytes(), "; comment\n[s]\nk=new\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriteFaults,
    testing::Values(FaultCase{"status", Step::Status, IoError::AccessDenied},
                    FaultCase{"read", Step::Read, IoError::Other},
                    FaultCase{"resolve", Step::Resolve, IoError::Other},
                    FaultCase{"lock", Step::Lock, IoError::LockTimeout},
                    FaultCase{"temp_create", Step::CreateTemp, IoError::AccessDenied},
                    FaultCase{"write_disk_full", Step::Write, IoError::NoSpace},
                    FaultCase{"write_too_large", Step::Write, IoError::TooLarge},
                    FaultCase{"flush", Step::Flush, IoError::Other},
                    FaultCase{"rename", Step::Replace, IoError::AccessDenied}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

TEST_F(EngineTest, WriteSucceedsOnceTheNewFileIsInPlace) {
    // A 0 would tell the caller that the old file is there. After the rename the new file is,
    // whatever fails later: the folder flush, or the status query for the cache.
    for (const Step late : {Step::FlushFolder, Step::Status}) {
        SetFile("[s]\nk=old\n");
        engine_.ResetForTesting();
        // The status queries before the rename: under the lock, and of the written file.
        files_.FailNext(late, IoError::Other, late == Step::Status ? 1 : 0);
        EXPECT_EQ(Put(L"s", L"k", L"new"), 1);
        EXPECT_TRUE(files_.Fired());
        files_.Clear();
        EXPECT_EQ(Bytes(), "[s]\nk=new\n");
        EXPECT_EQ(Get(L"s", L"k"), L"new");
        EXPECT_EQ(FolderEntries(), 1u);
    }
}

TEST_F(EngineTest, OneStatusQueryPerWarmReadAndNoReparse) {
    SetFile("[s]\nk=v\n[t]\nx=1\n");
    EXPECT_EQ(Get(L"s", L"k"), L"v");
    files_.ResetCalls();
    const auto before = engine_.Counters();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Get(L"s", L"k"), L"v");
        ASSERT_EQ(Get(L"t", nullptr), std::wstring(L"x\0", 2));
    }
    EXPECT_EQ(files_.Calls(Step::Status), 100u);
    EXPECT_EQ(files_.Calls(Step::Read), 0u);
    EXPECT_EQ(engine_.Counters().loads, before.loads);
    EXPECT_EQ(engine_.Counters().parses, before.parses);
}

TEST_F(EngineTest, RecentFileIsReadAgainButParsedOnlyWhenChanged) {
    files_.SetTrustDelay(std::chrono::nanoseconds(std::chrono::hours(1)).count());
    SetFile("[s]\nk=1\n", /*aged=*/false);
    EXPECT_EQ(Get(L"s", L"k"), L"1");
    const auto first = engine_.Counters();
    EXPECT_EQ(Get(L"s", L"k"), L"1");
    EXPECT_EQ(Get(L"s", L"k"), L"1");
    EXPECT_EQ(engine_.Counters().loads, first.loads + 2);
    EXPECT_EQ(engine_.Counters().parses, first.parses);
    // A change that keeps size and, at a coarse clock, the time stamp: still seen.
    const auto stamp = fs::last_write_time(fs::path(path_));
    WriteBytes(fs::path(path_), "[s]\nk=2\n");
    fs::last_write_time(fs::path(path_), stamp);
    EXPECT_EQ(Get(L"s", L"k"), L"2");
    EXPECT_EQ(engine_.Counters().parses, first.parses + 1);
}

TEST_F(EngineTest, UnchangedWriteWritesNothing) {
    SetFile("[s]\nk=v\n");
    files_.ResetCalls();
    EXPECT_EQ(Put(L"s", L"k", L"v"), 1);
    EXPECT_EQ(Put(L"s", L"none", nullptr), 1);
    EXPECT_EQ(Put(L"none", nullptr, nullptr), 1);
    EXPECT_EQ(files_.Calls(Step::CreateTemp), 0u);
    EXPECT_EQ(engine_.Counters().writes, 0u);
}

TEST_F(EngineTest, WriteRereadsAFileChangedBehindItsBack) {
    SetFile("[s]\nk=1\n");
    EXPECT_EQ(Put(L"s", L"a", L"1"), 1);
    // Another program rewrites the file (same size, then its time set back).
    const auto stamp = fs::last_write_time(fs::path(path_));
    WriteBytes(fs::path(path_), "[s]\nk=2\na=1\n");
    fs::last_write_time(fs::path(path_), stamp);
    EXPECT_EQ(Put(L"s", L"b", L"1"), 1);
    EXPECT_EQ(Bytes(), "[s]\nk=2\na=1\nb=1\n");
}

TEST(EngineCache, BoundedAndResettable) {
    FaultyFileSystem files;
    TarvoSDK::ini::EngineOptions options;
    options.cache.files = 2;
    TarvoSDK::ini::Engine engine(files, options);
    TempDir dir;
    wchar_t buffer[16];
    for (int i = 0; i < 5; ++i) {
        const std::wstring path = dir.file(L"f" + std::to_wstring(i) + L".ini");
        WriteBytes(fs::path(path), "[s]\nk=" + std::to_string(i) + "\n");
        ASSERT_EQ(engine.Read(L"s", L"k", L"", buffer, 16, path.c_str()), 1u);
        ASSERT_EQ(buffer[0], static_cast<wchar_t>(L'0' + i));
    }
    EXPECT_EQ(engine.Cache().Size(), 2u);
    engine.ResetForTesting();
    EXPECT_EQ(engine.Cache().Size(), 0u);

    TarvoSDK::ini::EngineOptions small;
    small.cache.bytes = 1; // every document is over the bound: only the newest stays
    TarvoSDK::ini::Engine tight(files, small);
    for (int i = 0; i < 3; ++i) {
        const std::wstring path = dir.file(L"f" + std::to_wstring(i) + L".ini");
        ASSERT_EQ(tight.Read(L"s", L"k", L"", buffer, 16, path.c_str()), 1u);
    }
    EXPECT_EQ(tight.Cache().Size(), 1u);
}
