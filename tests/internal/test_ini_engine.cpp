// The INI engine over a file system that can fail any single step: every failure returns 0
// and leaves the old file byte for byte, and the cache reads and parses only what changed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/FaultySystem.h"
#include "tests/support/TestSupport.h"
#include "util/ini/Cache.h"
#include "util/ini/Engine.h"
#include "util/ini/replace/Journal.h"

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
    // The files of the folder, its lock files left out.
    std::size_t FolderEntries() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (!IsLockFile(entry.path()))
                ++n;
        }
        return n;
    }

    TempDir dir_;
    FaultySystem files_;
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

// The same faults in a batch and in an update: nothing of the batch is written, nothing is
// left behind, and the report tells a failure (no change to blame).
TEST_P(WriteFaults, FailedStepOfABatchOrUpdateKeepsOldFileWhole) {
    const FaultCase& row = GetParam();
    const std::string before = "; comment\n[s]\nk=old\n";
    const std::vector<TarvoSDK::ini::ChangeArguments> changes{
        {L"s", L"k", L"new"}, {L"t", L"a", L"1"}, {L"s", L"gone", nullptr}};
    struct Context {
        const std::wstring* path;
        TarvoSDK::ini::Engine* engine;
    } context{&path_, &engine_};
    const auto update = [](void* c) {
        auto* ctx = static_cast<Context*>(c);
        return ctx->engine->Write(L"s", L"k", L"new", ctx->path->c_str()) &
               ctx->engine->Write(L"t", L"a", L"1", ctx->path->c_str());
    };
    for (const bool asUpdate : {false, true}) {
        SCOPED_TRACE(asUpdate ? "update" : "batch");
        SetFile(before);
        engine_.ResetForTesting();
        files_.FailNext(row.step, row.error);
        TarvoSDK::ini::BatchReport report;
        const int written = asUpdate ? engine_.Update(path_.c_str(), update, &context, report)
                                     : engine_.WriteBatch(changes, path_.c_str(), report);
        ASSERT_TRUE(files_.Fired());
        EXPECT_EQ(written, 0);
        EXPECT_NE(report.failure, TarvoSDK::ini::Failure::None);
        EXPECT_EQ(report.change, TarvoSDK::ini::kNoChange);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(FolderEntries(), 1u) << "a temporary file was left behind";
        files_.Clear();
        EXPECT_EQ(asUpdate ? engine_.Update(path_.c_str(), update, &context, report)
                           : engine_.WriteBatch(changes, path_.c_str(), report),
                  1);
        EXPECT_EQ(Bytes(), "; comment\n[s]\nk=new\n[t]\na=1\n");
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

// Running out of memory in any step (an exception of the C++ library inside the engine) stays
// inside: a write returns 0 with the old file whole and no temporary file left, or 1 when the
// new file was in place already (the folder flush follows the rename); a read answers as for a
// file that cannot be read. The engine works normally afterwards.
TEST_F(EngineTest, OutOfMemoryInAnyStepStaysInside) {
    const std::string before = "; comment\n[s]\nk=old\n";
    const std::string after = "; comment\n[s]\nk=new\n";
    for (const Step step : {Step::Status, Step::Read, Step::Resolve, Step::Lock, Step::CreateTemp,
                            Step::Write, Step::Flush, Step::Replace, Step::FlushFolder}) {
        SCOPED_TRACE(static_cast<int>(step));
        SetFile(before);
        engine_.ResetForTesting();
        files_.ThrowNext(step);
        int written = -1;
        EXPECT_NO_THROW(written = Put(L"s", L"k", L"new"));
        EXPECT_TRUE(files_.Fired());
        const bool inPlace = step == Step::FlushFolder;
        EXPECT_EQ(written, inPlace ? 1 : 0);
        EXPECT_EQ(Bytes(), inPlace ? after : before);
        EXPECT_EQ(FolderEntries(), 1u) << "a temporary file was left behind";
        EXPECT_EQ(Get(L"s", L"k"), inPlace ? L"new" : L"old");
    }
    for (const Step step : {Step::Status, Step::Read}) {
        SCOPED_TRACE(static_cast<int>(step));
        SetFile(before);
        // The first read of a file reads it at once; a status query comes first once the
        // file is cached.
        const auto failing = [&] {
            engine_.ResetForTesting();
            if (step == Step::Status)
                Get(L"s", L"k");
            files_.ThrowNext(step);
        };
        failing();
        EXPECT_EQ(Get(L"s", L"k"), L"(default)");
        failing();
        TarvoSDK::Array<wchar_t> value(8);
        EXPECT_EQ(engine_.Read(L"s", L"k", L"(default)", value, path_.c_str()), 9u);
        EXPECT_EQ(std::wstring(value.Data()), L"(default)");
        failing();
        TarvoSDK::Array<wchar_t> sections(8);
        EXPECT_EQ(engine_.Read(nullptr, nullptr, nullptr, sections, path_.c_str()), 0u);
        EXPECT_EQ(sections.LengthUsed(), 2u); // an empty list
        failing();
        EXPECT_EQ(Get(L"s", nullptr), std::wstring());
        EXPECT_TRUE(files_.Fired());
        EXPECT_EQ(Get(L"s", L"k"), L"old");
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

// The first read of a file reads it without a status query before it (the read's own status
// is cached), and tells that no journal is there by a status query of the journal's name,
// without opening it; the next read queries the file's status once and reads nothing.
TEST_F(EngineTest, FirstReadMakesNoStatusQueryBeforeReadingTheFile) {
    SetFile("[s]\nk=v\n");
    engine_.ResetForTesting();
    files_.ResetCalls();
    EXPECT_EQ(Get(L"s", L"k"), L"v");
    EXPECT_EQ(files_.Calls(Step::Status), 0u);
    EXPECT_EQ(files_.Calls(Step::Read), 1u);
    EXPECT_EQ(files_.Calls(Step::JournalStatus), 1u);
    EXPECT_EQ(files_.Calls(Step::ReadJournal), 0u);
    EXPECT_EQ(Get(L"s", L"k"), L"v");
    EXPECT_EQ(files_.Calls(Step::Status), 1u);
    EXPECT_EQ(files_.Calls(Step::Read), 1u);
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

// A write that changes nothing is decided from the cached file before the writer lock: it
// neither waits for other writers nor needs a lock it may not be able to make.
TEST_F(EngineTest, UnchangedWriteTakesNoLock) {
    SetFile("[s]\nk=v\n");
    EXPECT_EQ(Get(L"s", L"k"), L"v");
    files_.ResetCalls();
    files_.FailNext(Step::Lock, IoError::LockTimeout, 0, -1);
    EXPECT_EQ(Put(L"s", L"k", L"v"), 1);
    EXPECT_EQ(Put(L"s", L"none", nullptr), 1);
    EXPECT_EQ(Put(L"none", nullptr, nullptr), 1);
    EXPECT_EQ(files_.Calls(Step::Lock), 0u);
    EXPECT_EQ(files_.Calls(Step::Read), 0u);
    // A change, a file changed behind the engine's back, and a file cached too recently to be
    // trusted still take the lock.
    EXPECT_EQ(Put(L"s", L"k", L"w"), 0);
    SetFile("[s]\nk=w\n");
    EXPECT_EQ(Put(L"s", L"k", L"v"), 0);
    files_.SetTrustDelay(std::chrono::nanoseconds(std::chrono::hours(2)).count());
    EXPECT_EQ(Get(L"s", L"k"), L"w");
    EXPECT_EQ(Put(L"s", L"k", L"w"), 0);
    EXPECT_EQ(files_.Calls(Step::Lock), 3u);
    EXPECT_EQ(Bytes(), "[s]\nk=w\n");
}

// A journal beside the file holds its content (a rewrite in place that its writer left
// unfinished): a write that would change nothing in the cached file may change the journal's.
TEST_F(EngineTest, UnchangedWriteOverAJournalIsWritten) {
    SetFile("[s]\nk=1\n");
    EXPECT_EQ(Get(L"s", L"k"), L"1");
    TarvoSDK::os::FileStatus status;
    ASSERT_EQ(TarvoSDK::os::Real().Status(path_, TarvoSDK::os::StatusDetail::Full, status),
              IoError::None);
    WriteBytes(dir_.path() / ".test.ini.journal",
               TarvoSDK::ini::EncodeJournal("[s]\nk=2\n", status));
    EXPECT_EQ(Put(L"s", L"k", L"1"), 1);
    EXPECT_EQ(Bytes(), "[s]\nk=1\n");
    TarvoSDK::ini::Engine fresh(TarvoSDK::os::Real());
    wchar_t buffer[16];
    EXPECT_EQ(fresh.Read(L"s", L"k", L"", buffer, 16, path_.c_str()), 1u);
    EXPECT_EQ(std::wstring(buffer), L"1");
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

// Under the writer lock the journal is looked for once, before the file is read again: only a
// holder of that lock makes one.
TEST_F(EngineTest, WriteLooksForAJournalOnceUnderTheLock) {
    SetFile("[s]\nk=1\n");
    EXPECT_EQ(Get(L"s", L"k"), L"1");
    SetFile("[s]\nk=2\n", /*aged=*/false);
    files_.ResetCalls();
    EXPECT_EQ(Put(L"s", L"a", L"1"), 1);
    EXPECT_EQ(files_.Calls(Step::Read), 1u);
    EXPECT_EQ(files_.Calls(Step::JournalStatus), 1u);
    EXPECT_EQ(files_.Calls(Step::ReadJournal), 0u); // none is there, so none is opened
    EXPECT_EQ(Bytes(), "[s]\nk=2\na=1\n");
}

// The same for a file large enough to be read again in pieces, through the real system (which
// compares the file with the cached bytes as it reads): a change in the last byte of the first
// piece (128 KB on Windows) and one near the end are both seen.
namespace {

// A file of `keys` key lines whose values carry `version`.
std::string VersionedFile(int keys, int version) {
    std::string bytes = "[s]\nversion=" + std::to_string(version) + "\n";
    for (int i = 0; i < keys; ++i)
        bytes += "k" + std::to_string(i) + "=" + std::to_string(version) + "\n";
    return bytes;
}

} // namespace

// A file parsed anew fills the line table of the document it replaces when no one else holds
// that one, and a document that someone holds stays whole. A file that shrank much does not
// keep the larger table.
TEST_F(EngineTest, ReparseTakesOverTheReplacedLineTableOnlyWhenNoOneHoldsIt) {
    const auto observe = [this] {
        TarvoSDK::ini::Failure failure = TarvoSDK::ini::Failure::None;
        bool settled = true;
        return engine_.Observe(path_, failure, settled);
    };
    const auto valueOf = [](const TarvoSDK::ini::Document& document, const wchar_t* key) {
        std::wstring scratch;
        const std::uint32_t line = document.FindKey(document.FindSection(L"s"), key, scratch);
        return line == TarvoSDK::ini::kNotFound ? std::wstring()
                                                : std::wstring(document.ValueOf(line, scratch));
    };
    // Each version an hour old and a second apart, so that its status shows the change.
    const auto origin = fs::last_write_time(fs::path(dir_.path())) - std::chrono::hours(1);
    const auto setVersion = [&](int keys, int version) {
        WriteBytes(fs::path(path_), VersionedFile(keys, version));
        fs::last_write_time(fs::path(path_), origin + std::chrono::seconds(version));
    };
    setVersion(2000, 1);
    const TarvoSDK::ini::Line* table = observe()->Lines().data();

    setVersion(2000, 2);
    const auto held = observe();
    ASSERT_EQ(valueOf(*held, L"k1999"), L"2");
    EXPECT_EQ(held->Lines().data(), table);

    setVersion(1990, 3);
    EXPECT_EQ(valueOf(*observe(), L"k1000"), L"3");
    EXPECT_EQ(held->Lines().size(), 2002u);
    EXPECT_EQ(valueOf(*held, L"k1999"), L"2");
    EXPECT_EQ(valueOf(*held, L"version"), L"2");

    setVersion(10, 4);
    const auto small = observe();
    EXPECT_EQ(valueOf(*small, L"k9"), L"4");
    EXPECT_LE(small->Lines().capacity(), 2 * small->Lines().size());
}

// Threads that hold and read documents of a file while another program replaces it again and
// again: every document they see is one whole version (the line tables of replaced documents
// are taken over by the parse of the next version only when no thread reads them).
TEST(EngineRealSystem, ReadersSeeWholeVersionsWhileTheFileIsReplaced) {
    // Fewer on Windows, where each look at the file and each rename takes much longer.
    const int kVersions = kWindows ? 60 : 400;
    constexpr int kReaders = 3;
    TempDir dir;
    const std::wstring path = dir.file(L"replaced.ini");
    const std::wstring next = dir.file(L"next.ini");
    // Versions of different lengths, so that each needs a table of another size.
    const auto keysOf = [](int version) { return 200 + (version % 7) * 40; };
    WriteBytes(fs::path(path), VersionedFile(keysOf(0), 0));
    TarvoSDK::ini::Engine engine(TarvoSDK::os::Real());
    std::atomic<bool> replacing{true};
    std::atomic<int> badDocuments{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            std::wstring scratch;
            while (replacing.load()) {
                TarvoSDK::ini::Failure failure = TarvoSDK::ini::Failure::None;
                bool settled = true;
                const auto document = engine.Observe(path, failure, settled);
                if (!document) {
                    ++badDocuments;
                    continue;
                }
                const std::uint32_t section = document->FindSection(L"s");
                const std::uint32_t versionLine = document->FindKey(section, L"version", scratch);
                if (versionLine == TarvoSDK::ini::kNotFound) {
                    ++badDocuments;
                    continue;
                }
                const std::wstring version(document->ValueOf(versionLine, scratch));
                const int keys = keysOf(std::stoi(version));
                bool whole = document->Lines().size() == static_cast<std::size_t>(keys) + 2;
                for (int i = 0; whole && i < keys; i += 37) {
                    const std::uint32_t line =
                        document->FindKey(section, (L"k" + std::to_wstring(i)).c_str(), scratch);
                    whole = line != TarvoSDK::ini::kNotFound &&
                            document->ValueOf(line, scratch) == version;
                }
                if (!whole)
                    ++badDocuments;
                // A pause in which the file is open nowhere, long enough on Windows for the
                // renames to find such a moment (the file stays young, so every look reads it).
                std::this_thread::sleep_for(std::chrono::microseconds(kWindows ? 1000 : 20));
            }
        });
    }
    int refusedRenames = 0;
    for (int version = 1; version <= kVersions; ++version) {
        WriteBytes(fs::path(next), VersionedFile(keysOf(version), version));
        std::error_code error;
        // Windows refuses the rename while a reader has the file open: tried again.
        for (int attempt = 0; attempt < 2000; ++attempt) {
            fs::rename(fs::path(next), fs::path(path), error);
            if (!error)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        refusedRenames += error ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    replacing = false;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(refusedRenames, 0);
    EXPECT_EQ(badDocuments.load(), 0);
}

TEST(EngineRealSystem, WriteRereadsALargeFileChangedBehindItsBack) {
    TempDir dir;
    const std::wstring path = dir.file(L"large.ini");
    TarvoSDK::ini::Engine engine(TarvoSDK::os::Real());
    std::string padding;
    for (int i = 0; padding.size() < 300000; ++i)
        padding += "p" + std::to_string(i) + "=some padding text\n";
    WriteBytes(fs::path(path), "[s]\nk=1\n[pad]\n" + padding + "[t]\nz=1\n");
    const std::vector<std::pair<std::string, std::function<std::size_t(const std::string&)>>>
        changes = {
            {"piece", [](const std::string&) { return (std::size_t{1} << 17) - 1; }},
            {"end", [](const std::string& bytes) { return bytes.rfind("z=1") + 2; }},
        };
    for (const auto& [name, where] : changes) {
        SCOPED_TRACE(name);
        const std::wstring wide(name.begin(), name.end());
        EXPECT_EQ(engine.Write(L"s", (L"a-" + wide).c_str(), L"1", path.c_str()), 1);
        std::string changed = ReadBytes(fs::path(path));
        const std::size_t offset = where(changed);
        ASSERT_LT(offset, changed.size());
        changed[offset] = changed[offset] == '7' ? '8' : '7';
        // Another program rewrites the file (same size, then its time set back).
        const auto stamp = fs::last_write_time(fs::path(path));
        WriteBytes(fs::path(path), changed);
        fs::last_write_time(fs::path(path), stamp);
        EXPECT_EQ(engine.Write(L"s", (L"b-" + wide).c_str(), L"1", path.c_str()), 1);
        std::string expected = changed;
        expected.insert(expected.find("[pad]"), "b-" + name + "=1\n");
        EXPECT_EQ(ReadBytes(fs::path(path)), expected);
    }
}

TEST(EngineCache, BoundedAndResettable) {
    FaultySystem files;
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

// Each path is a key of its own, as the caller spells it: paths that differ in one character,
// in case, in length, or only beyond ASCII (where keys keep the wide characters), and paths of
// characters at the edge of ASCII.
TEST(EngineCache, EveryPathItsOwnEntry) {
    const std::vector<std::wstring> paths = {L"/d/a.ini",
                                             L"/d/b.ini",
                                             L"/d/A.ini",
                                             L"/d/a.ini.ini",
                                             L"/d/a.in",
                                             L"/d/\u00E4.ini",
                                             L"/d/\u00E5.ini",
                                             L"/d/\x7F.ini",
                                             L"/d/\x80.ini",
                                             L"/d/\xFF.ini",
                                             L"/d/\u0100.ini",
                                             L"/d/\u20AC.ini",
                                             L"",
                                             L"/d/a\u00E4.ini",
                                             L"/x/folder/a.ini",
                                             L"/y/folder/a.ini",
                                             L"/\u00E4/folder/a.ini",
                                             L"/\u00E5/folder/a.ini"};
    TarvoSDK::ini::DocumentCache cache;
    TarvoSDK::os::FileStatus status;
    status.exists = true;
    status.size = 1;
    std::vector<std::shared_ptr<const TarvoSDK::ini::Document>> documents;
    for (const std::wstring& path : paths) {
        documents.push_back(TarvoSDK::ini::Document::Empty({false, false, false}));
        cache.Store(path, documents.back(), status, true);
    }
    ASSERT_EQ(cache.Size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(cache.Lookup(paths[i], status).document, documents[i]) << i;
    EXPECT_FALSE(cache.Peek(L"/d/c.ini").present);
    EXPECT_FALSE(cache.Peek(L"/d/\u00E6.ini").present);

    // A second store of a path replaces its entry; forgetting one leaves the others.
    const auto replaced = TarvoSDK::ini::Document::Empty({false, false, false});
    cache.Store(paths[5], replaced, status, false);
    EXPECT_EQ(cache.Size(), paths.size());
    EXPECT_FALSE(cache.Lookup(paths[5], status).document);
    EXPECT_EQ(cache.Lookup(paths[5], status).stale, replaced);
    EXPECT_FALSE(cache.Peek(paths[5]).trusted);
    cache.Forget(paths[0]);
    EXPECT_FALSE(cache.Peek(paths[0]).present);
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_TRUE(cache.Peek(paths[i]).present) << i;
}

// Why a call failed, as the engine tells the profile functions (which set the last error).
namespace {

using TarvoSDK::ini::Failure;

struct ReasonCase {
    const char* name;
    bool write; // a write, else a read of a file that is not cached
    Step step;
    IoError error;
    Failure failure;
};

class FailureReasons : public EngineTest, public testing::WithParamInterface<ReasonCase> {};

} // namespace

TEST_P(FailureReasons, FailedStepSaysWhy) {
    const ReasonCase& row = GetParam();
    SetFile("[s]\nk=old\n");
    engine_.ResetForTesting();
    files_.FailNext(row.step, row.error);
    Failure failure = Failure::None;
    if (row.write) {
        EXPECT_EQ(engine_.Write(L"s", L"k", L"new", path_.c_str(), &failure), 0);
    } else {
        wchar_t buffer[16];
        EXPECT_EQ(engine_.Read(L"s", L"k", L"d", buffer, 16, path_.c_str(), &failure), 1u);
    }
    EXPECT_TRUE(files_.Fired());
    EXPECT_EQ(failure, row.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureReasons,
    testing::Values(
        ReasonCase{"lock_timeout", true, Step::Lock, IoError::LockTimeout, Failure::LockTimeout},
        ReasonCase{"lock_failed", true, Step::Lock, IoError::Other, Failure::WriteFault},
        ReasonCase{"status_denied", true, Step::Status, IoError::AccessDenied,
                   Failure::AccessDenied},
        ReasonCase{"folder_missing", true, Step::CreateTemp, IoError::NotFound,
                   Failure::FolderMissing},
        ReasonCase{"disk_full", true, Step::Write, IoError::NoSpace, Failure::DiskFull},
        ReasonCase{"too_large", true, Step::Write, IoError::TooLarge, Failure::FileTooLarge},
        ReasonCase{"flush", true, Step::Flush, IoError::Other, Failure::WriteFault},
        ReasonCase{"held_by_another_program", true, Step::Replace, IoError::SharingViolation,
                   Failure::SharingViolation},
        ReasonCase{"read_vanished", false, Step::Read, IoError::NotFound, Failure::FileMissing},
        ReasonCase{"read_held", false, Step::Read, IoError::SharingViolation,
                   Failure::SharingViolation},
        ReasonCase{"read_failed", false, Step::Read, IoError::Other, Failure::ReadFault}),
    [](const testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

TEST_F(EngineTest, RefusalsSayWhy) {
    SetFile("[s]\nk=v\n");
    const std::wstring folder = dir_.file(L"folder.ini");
    fs::create_directory(fs::path(folder));
    const std::wstring missing = dir_.file(L"none.ini");
    const struct {
        const char* name;
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        Failure failure;
    } writes[] = {
        {"null section", path_.c_str(), nullptr, L"k", L"v", Failure::NullSection},
        {"null file name", nullptr, L"s", L"k", L"v", Failure::NullFileName},
        {"empty file name", L"", L"s", L"k", L"v", Failure::EmptyFileName},
        {"line break", path_.c_str(), L"s", L"k", L"a\rb", Failure::UnsafeText},
        {"key as header", path_.c_str(), L"s", L"[k]", L"v", Failure::UnsafeText},
        {"folder in place", folder.c_str(), L"s", L"k", L"v", Failure::NotAFile},
        {"success", path_.c_str(), L"s", L"k", L"w", Failure::None},
        {"flush", path_.c_str(), nullptr, nullptr, nullptr, Failure::None},
    };
    for (const auto& row : writes) {
        Failure failure = Failure::WriteFault;
        engine_.Write(row.section, row.key, row.value, row.file, &failure);
        EXPECT_EQ(failure, row.failure) << row.name;
    }
    const struct {
        const char* name;
        const wchar_t* file;
        Failure failure;
    } reads[] = {
        {"missing file", missing.c_str(), Failure::FileMissing},
        {"folder in place", folder.c_str(), Failure::NotAFile},
        {"null file name", nullptr, Failure::NullFileName},
        {"empty file name", L"", Failure::EmptyFileName},
        {"absent key", path_.c_str(), Failure::None},
    };
    for (const auto& row : reads) {
        Failure failure = Failure::WriteFault;
        wchar_t buffer[16];
        engine_.Read(L"s", L"absent", L"d", buffer, 16, row.file, &failure);
        EXPECT_EQ(failure, row.failure) << row.name;
    }
}
