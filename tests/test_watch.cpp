// Watches of INI files (tarvoutil/Watch.h): what is reported for writes of this library and of
// other programs, scopes, both ways of delivery, coalescing, and the lifetime of a watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarvoutil/Watch.h"
#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"
#include "tests/support/WatchLog.h"

using namespace tarvo_test;
using TarvoSDK::Util::Change;
using TarvoSDK::Util::Watch;
using TarvoSDK::Util::WatchStart;

namespace {

using Texts = std::vector<std::wstring>;

constexpr char kStart[] = "[a]\nx=1\ny=2\n; note\n[b]\nz=3\n";

// A write that a later one proves to have been looked at: nothing before it can still come.
constexpr wchar_t kSentinelSection[] = L"zz";
const Texts kSentinelChanges{L"+[zz]", L"+[zz]sentinel=1"};

void WriteSentinel(const std::wstring& file) {
    ASSERT_EQ(Put(file, kSentinelSection, L"sentinel", L"1"), 1);
}

// Everything a watch reported up to the sentinel's changes, without them.
Texts UntilSentinel(WatchLog& log) {
    for (std::size_t batches = 1; log.WaitForBatches(batches); ++batches) {
        Texts all = log.All();
        const auto added = std::find(all.begin(), all.end(), kSentinelChanges[0]);
        const auto key = std::find(all.begin(), all.end(), kSentinelChanges[1]);
        if (added != all.end() && key != all.end()) {
            all.erase(key);
            all.erase(std::find(all.begin(), all.end(), kSentinelChanges[0]));
            return all;
        }
    }
    return {L"(the sentinel never came)"};
}

// As an editor saves: a new file beside the old one, renamed over it.
void ReplaceByRename(const std::wstring& file, std::string_view bytes) {
    const fs::path target(file);
    const fs::path temporary = target.parent_path() / "editor-save.tmp";
    WriteBytes(temporary, bytes);
    fs::rename(temporary, target);
}

// As the system's profile functions save: the file truncated and written anew.
void RewriteInPlace(const std::wstring& file, std::string_view bytes) {
    WriteBytes(fs::path(file), bytes);
}

int Delete(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    return TarvoSDK::Util::WritePrivateProfileStringW(section, key, nullptr, file.c_str());
}

struct ReportRow {
    const char* name;
    std::function<void(const std::wstring& file)> change;
    Texts expected;
};

const ReportRow kReportRows[] = {
    {"put_new_key", [](const std::wstring& f) { Put(f, L"a", L"w", L"4"); }, {L"+[a]w=4"}},
    {"put_changed_value", [](const std::wstring& f) { Put(f, L"a", L"x", L"9"); }, {L"~[a]x=1>9"}},
    {"put_same_value", [](const std::wstring& f) { Put(f, L"a", L"x", L"1"); }, {}},
    {"put_same_value_other_case", [](const std::wstring& f) { Put(f, L"A", L"X", L"1"); }, {}},
    {"delete_key", [](const std::wstring& f) { Delete(f, L"a", L"y"); }, {L"-[a]y=2"}},
    {"delete_absent_key", [](const std::wstring& f) { Delete(f, L"a", L"nope"); }, {}},
    {"delete_section",
     [](const std::wstring& f) { Delete(f, L"b", nullptr); },
     {L"-[b]z=3", L"-[b]"}},
    {"new_section", [](const std::wstring& f) { Put(f, L"c", L"k", L"v"); }, {L"+[c]", L"+[c]k=v"}},
    {"rename_moving_comments_and_blanks",
     [](const std::wstring& f) {
         ReplaceByRename(f, "; moved\r\n\r\n[a]\r\n  x = 1  \r\n\ty=2\r\n\r\n[b]\r\nz=3");
     },
     {}},
    {"rename_with_a_new_value",
     [](const std::wstring& f) { ReplaceByRename(f, "[a]\nx=1\ny=5\n[b]\nz=3\n"); },
     {L"~[a]y=2>5"}},
    {"rewrite_in_place_with_a_new_value",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx=7\ny=2\n; note\n[b]\nz=3\n"); },
     {L"~[a]x=1>7"}},
    {"rewrite_changing_the_case_of_names",
     [](const std::wstring& f) { RewriteInPlace(f, "[A]\nX=1\nY=2\n[B]\nZ=3\n"); },
     {}},
    {"rewrite_in_utf16",
     [](const std::wstring& f) {
         const std::string text = "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n";
         std::string bytes = "\xFF\xFE";
         for (const char c : text)
             bytes += std::string{c, '\0'};
         RewriteInPlace(f, bytes);
     },
     {}},
    {"rewrite_adding_quotes_that_reads_remove",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx=\"1\"\ny='2'\n[b]\nz=3\n"); },
     {}},
    {"rewrite_of_a_later_duplicate",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx=1\ny=2\nx=5\n[b]\nz=3\n"); },
     {}},
    {"rewrite_of_a_comment_with_equals",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx=1\ny=2\n;x=8\n[b]\nz=3\n"); },
     {}},
    {"rewrite_hiding_a_key_behind_a_line_without_equals",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx\nx=1\ny=2\n[b]\nz=3\n"); },
     {L"-[a]x=1"}},
    {"rewrite_adding_a_second_copy_of_a_section",
     [](const std::wstring& f) { RewriteInPlace(f, "[a]\nx=1\ny=2\n[b]\nz=3\n[A]\nq=4\n"); },
     {L"+[a]q=4"}},
    {"delete_the_file",
     [](const std::wstring& f) { fs::remove(fs::path(f)); },
     {L"-[a]x=1", L"-[a]y=2", L"-[a]", L"-[b]z=3", L"-[b]"}},
};

class WatchReports : public ::testing::TestWithParam<ReportRow> {};

// Each change, then a sentinel write: what came before the sentinel is exactly what the change
// did to what reads return.
TEST_P(WatchReports, WhatReadsSeeDifferently) {
    const ReportRow& row = GetParam();
    IniFile file(kStart, L"watched.ini");
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr, log.Handler()), WatchStart::Started);
    row.change(file.path());
    WriteSentinel(file.path());
    EXPECT_EQ(UntilSentinel(log), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, WatchReports, ::testing::ValuesIn(kReportRows),
                         [](const ::testing::TestParamInfo<ReportRow>& row) {
                             return std::string(row.param.name);
                         });

TEST(Watch, FileDeletedAndCreatedAgain) {
    IniFile file(kStart, L"watched.ini");
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), L"b", nullptr, log.Handler()), WatchStart::Started);
    fs::remove(fs::path(file.path()));
    EXPECT_EQ(log.Batch(0), (Texts{L"-[b]z=3", L"-[b]"}));
    file.Set("[b]\nz=4\n");
    EXPECT_EQ(log.Batch(1), (Texts{L"+[b]", L"+[b]z=4"}));
}

TEST(Watch, FoldersMissingAtFirstAndMadeLater) {
    TempDir dir;
    const fs::path folder = dir.path() / "not" / "yet";
    const std::wstring file = (folder / "late.ini").wstring();
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr, log.Handler()), WatchStart::Started);
    fs::create_directories(dir.path() / "not");
    fs::create_directories(folder);
    ASSERT_EQ(Put(file, L"s", L"k", L"v"), 1);
    EXPECT_EQ(log.Batch(0), (Texts{L"+[s]", L"+[s]k=v"}));
    // The file's own folder is watched now.
    ASSERT_EQ(Put(file, L"s", L"k", L"w"), 1);
    EXPECT_EQ(log.Batch(1), (Texts{L"~[s]k=v>w"}));
}

TEST(Watch, FolderDeletedAndMadeAgain) {
    TempDir dir;
    const fs::path folder = dir.path() / "settings";
    fs::create_directories(folder);
    const std::wstring file = (folder / "s.ini").wstring();
    ASSERT_EQ(Put(file, L"s", L"k", L"v"), 1);
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr, log.Handler()), WatchStart::Started);
    fs::remove_all(folder);
    EXPECT_EQ(log.Batch(0), (Texts{L"-[s]k=v", L"-[s]"}));
    fs::create_directories(folder);
    ASSERT_EQ(Put(file, L"s", L"k", L"again"), 1);
    EXPECT_EQ(log.Batch(1), (Texts{L"+[s]", L"+[s]k=again"}));
}

// An editor that moves the old file aside before it writes the new one: no deletion comes.
TEST(Watch, FileMovedAsideAndWrittenAgainIsOneChange) {
    IniFile file("[s]\nk=1\n", L"watched.ini");
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr, log.Handler()), WatchStart::Started);
    fs::rename(fs::path(file.path()), fs::path(file.path() + L"~"));
    file.Set("[s]\nk=2\n");
    WriteSentinel(file.path());
    EXPECT_EQ(UntilSentinel(log), (Texts{L"~[s]k=1>2"}));
}

// Three scopes on one file: each model, built from its changes alone, ends where the file
// ends, and no change contradicts the ones before it.
TEST(Watch, ScopesOfTheFileASectionAndAKey) {
    IniFile file(kStart, L"watched.ini");
    WatchLog whole(SettingsModel::OfFile(file.path()));
    WatchLog section(SettingsModel::OfFile(file.path(), L"a"));
    WatchLog key(SettingsModel::OfFile(file.path(), L"a", L"x"));
    Watch watchWhole;
    Watch watchSection;
    Watch watchKey;
    ASSERT_EQ(watchWhole.Start(file.c_str(), nullptr, nullptr, whole.Handler()),
              WatchStart::Started);
    ASSERT_EQ(watchSection.Start(file.c_str(), L" A ", nullptr, section.Handler()),
              WatchStart::Started);
    ASSERT_EQ(watchKey.Start(file.c_str(), L"a", L"X", key.Handler()), WatchStart::Started);
    Put(file.path(), L"b", L"z", L"30");
    Put(file.path(), L"a", L"y", L"20");
    Put(file.path(), L"a", L"x", L"10");
    Delete(file.path(), L"a", nullptr);
    Put(file.path(), L"a", L"x", L"11");
    Put(file.path(), L"c", L"k", L"v");
    Delete(file.path(), L"c", nullptr);
    Put(file.path(), L"a", L"x", L"end");
    EXPECT_EQ(SettingsModel::OfFile(file.path()).Text(), L"[A]X=end;[B]Z=30;");
    EXPECT_TRUE(whole.WaitForState(L"[A]X=end;[B]Z=30;")) << Narrow(whole.State());
    EXPECT_TRUE(section.WaitForState(L"[A]X=end;")) << Narrow(section.State());
    EXPECT_TRUE(key.WaitForState(L"[A]X=end;")) << Narrow(key.State());
    for (WatchLog* log : {&whole, &section, &key})
        EXPECT_TRUE(log->Contradictions().empty());
    for (const std::wstring& change : key.All())
        EXPECT_EQ(change.substr(1, 5), L"[a]x=") << Narrow(change);
}

TEST(Watch, RefusesWhatNoFileCanHold) {
    IniFile file(kStart, L"watched.ini");
    Watch watch;
    const auto start = [&](const wchar_t* path, const wchar_t* section, const wchar_t* key) {
        return watch.Start(path, section, key, nullptr);
    };
    EXPECT_EQ(start(nullptr, nullptr, nullptr), WatchStart::InvalidArgument);
    EXPECT_EQ(start(L"", nullptr, nullptr), WatchStart::InvalidArgument);
    EXPECT_EQ(start(file.c_str(), nullptr, L"k"), WatchStart::InvalidArgument);
    EXPECT_EQ(start(file.c_str(), L"a\nb", nullptr), WatchStart::InvalidArgument);
    EXPECT_EQ(start(file.c_str(), L"a", L"k=v"), WatchStart::InvalidArgument);
    EXPECT_EQ(start(file.c_str(), L"a", L";k"), WatchStart::InvalidArgument);
    EXPECT_FALSE(watch.Active());
    EXPECT_EQ(watch.PollHandle(), -1);
    EXPECT_EQ(start(file.c_str(), L"a", L"k"), WatchStart::Started);
    EXPECT_TRUE(watch.Active());
}

// Drained on the caller's thread: the handle is ready while changes wait, and a drain gives
// each key once, from the value drained last to the latest.
TEST(Watch, DrainedChangesComeCoalescedPerKey) {
    IniFile file(kStart, L"watched.ini");
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr), WatchStart::Started);
    const std::intptr_t handle = watch.PollHandle();
    ASSERT_NE(handle, -1);
    EXPECT_FALSE(platform::WaitForHandle(handle, 0));
    for (int value = 2; value <= 5; ++value)
        Put(file.path(), L"a", L"x", std::to_wstring(value).c_str());
    Put(file.path(), L"a", L"gone", L"soon");
    Delete(file.path(), L"a", L"gone");
    WriteSentinel(file.path());

    Texts drained;
    int drains = 0;
    const auto done = [&] {
        return std::find(drained.begin(), drained.end(), kSentinelChanges[1]) != drained.end();
    };
    while (!done()) {
        ASSERT_TRUE(platform::WaitForHandle(handle, 20000));
        const std::size_t count = watch.Drain([&](const std::vector<Change>& changes) {
            const Texts texts = ChangeTexts(changes);
            drained.insert(drained.end(), texts.begin(), texts.end());
        });
        drains += count > 0 ? 1 : 0;
    }
    EXPECT_FALSE(platform::WaitForHandle(handle, 0));
    EXPECT_EQ(watch.Drain([](const std::vector<Change>&) { FAIL() << "nothing waits"; }), 0u);
    // The values of x, as drained, run from 1 to 5 without a step back; each drain has x at
    // most once.
    std::wstring last = L"1";
    int steps = 0;
    for (const std::wstring& change : drained) {
        if (change.rfind(L"~[a]x=", 0) != 0)
            continue;
        const std::wstring values = change.substr(6);
        EXPECT_EQ(values.substr(0, values.find(L'>')), last);
        last = values.substr(values.find(L'>') + 1);
        ++steps;
    }
    EXPECT_EQ(last, L"5");
    EXPECT_LE(steps, drains);
}

// While the handler runs, the watch reads nothing: the writes meanwhile arrive as one change
// per key, from the value delivered to the last one written.
TEST(Watch, ChangesDuringAHandlerComeAsTheirLastState) {
    IniFile file(kStart, L"watched.ini");
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr,
                          [&](const std::vector<Change>& changes) {
                              log.Add(changes);
                              const std::lock_guard<std::mutex> wait(gate);
                          }),
              WatchStart::Started);
    Put(file.path(), L"a", L"x", L"2");
    ASSERT_EQ(log.Batch(0), (Texts{L"~[a]x=1>2"}));
    for (int value = 3; value <= 9; ++value)
        Put(file.path(), L"a", L"x", std::to_wstring(value).c_str());
    Put(file.path(), L"a", L"brief", L"1");
    Delete(file.path(), L"a", L"brief");
    Delete(file.path(), L"a", L"y");
    Put(file.path(), L"a", L"y", L"2");
    closed.unlock();
    EXPECT_EQ(log.Batch(1), (Texts{L"~[a]x=2>9"}));
}

TEST(Watch, StopInsideTheHandler) {
    IniFile file(kStart, L"watched.ini");
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr,
                          [&](const std::vector<Change>& changes) {
                              log.Add(changes);
                              watch.Stop();
                          }),
              WatchStart::Started);
    Put(file.path(), L"a", L"x", L"2");
    ASSERT_TRUE(log.WaitForBatches(1));
    // A second watch sees the next change; the stopped one never does.
    WatchLog other;
    Watch second;
    ASSERT_EQ(second.Start(file.c_str(), nullptr, nullptr, other.Handler()), WatchStart::Started);
    Put(file.path(), L"a", L"x", L"3");
    ASSERT_TRUE(other.WaitForBatches(1));
    EXPECT_EQ(log.Batches(), 1u);
    EXPECT_FALSE(watch.Active());
}

TEST(Watch, DestroyedInsideItsHandler) {
    IniFile file(kStart, L"watched.ini");
    std::atomic<bool> destroyed{false};
    auto watch = std::make_unique<Watch>();
    ASSERT_EQ(watch->Start(file.c_str(), nullptr, nullptr,
                           [&](const std::vector<Change>&) {
                               watch.reset();
                               destroyed = true;
                           }),
              WatchStart::Started);
    Put(file.path(), L"a", L"x", L"2");
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (!destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(destroyed);
}

TEST(Watch, DestroyedInsideADrain) {
    IniFile file(kStart, L"watched.ini");
    auto watch = std::make_unique<Watch>();
    ASSERT_EQ(watch->Start(file.c_str(), nullptr, nullptr), WatchStart::Started);
    const std::intptr_t handle = watch->PollHandle();
    Put(file.path(), L"a", L"x", L"2");
    ASSERT_TRUE(platform::WaitForHandle(handle, 20000));
    Watch* raw = watch.get();
    EXPECT_EQ(raw->Drain([&](const std::vector<Change>&) { watch.reset(); }), 1u);
    EXPECT_EQ(watch, nullptr);
}

// Stop from another thread waits for a handler call in progress.
TEST(Watch, StopWaitsForTheHandler) {
    IniFile file(kStart, L"watched.ini");
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr,
                          [&](const std::vector<Change>&) {
                              entered = true;
                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                              finished = true;
                          }),
              WatchStart::Started);
    Put(file.path(), L"a", L"x", L"2");
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (!entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered);
    watch.Stop();
    EXPECT_TRUE(finished);
}

// A program that rewrites the file in place (the system's profile functions), writing again as
// soon as the last write has been reported, is never kept out by the watch's read, which on
// Windows refuses writers while it lasts: the notices of one write lead to one read, not to a
// second one in the middle of the next write. TARVO_WATCH_ROUNDS sets the writes (100 unless
// set).
TEST(Watch, WritersInPlaceAreNotKeptOut) {
    if (!platform::reference::Available())
        GTEST_SKIP() << "the system has no profile functions";
    IniFile file("[s]\r\nk=0\r\n", L"watched.ini");
    WatchLog log;
    Watch watch;
    ASSERT_EQ(watch.Start(file.c_str(), nullptr, nullptr, log.Handler()), WatchStart::Started);
    const int rounds = EnvInt("TARVO_WATCH_ROUNDS", 100);
    for (int i = 1; i <= rounds; ++i) {
        const std::wstring value = std::to_wstring(i);
        ASSERT_NE(platform::reference::WriteString(L"s", L"k", value.c_str(), file.c_str()), 0)
            << "write " << i << " failed";
        ASSERT_TRUE(log.WaitForBatches(static_cast<std::size_t>(i)));
    }
}

// Start and stop, many times over, in both forms: no descriptor, handle or thread stays behind.
TEST(Watch, StartAndStopLeaveNothingBehind) {
    IniFile file(kStart, L"watched.ini");
    const int cycles = EnvInt("TARVO_WATCH_CYCLES", 300);
    // One round first, so that what stays for the process's life (the engine, its caches) is
    // counted in the figures before.
    {
        Watch warm;
        ASSERT_EQ(warm.Start(file.c_str(), nullptr, nullptr), WatchStart::Started);
    }
    const std::size_t handles = platform::OpenHandleCount();
    const std::size_t threads = platform::ThreadCount();
    for (int i = 0; i < cycles; ++i) {
        Watch watch;
        WatchLog log;
        ASSERT_EQ(watch.Start(file.c_str(), i % 3 == 0 ? L"a" : nullptr, nullptr,
                              i % 2 ? log.Handler() : nullptr),
                  WatchStart::Started);
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);
    EXPECT_EQ(platform::ThreadCount(), threads);
}

// A process that ends while watches live (in a static object, never destroyed, drained or
// not, with a handler that is running or that calls exit) ends cleanly.
TEST(Watch, ProcessExitWithWatchesAlive) {
    for (const wchar_t* mode : {L"alive", L"exit-in-handler", L"handler-running"}) {
        IniFile file;
        const ChildResult result = RunChild(SiblingProgram("probe_watch_exit"), {mode, file.path()},
                                            {}, std::chrono::seconds(60));
        EXPECT_FALSE(result.killed) << Narrow(mode) << ": did not end";
        EXPECT_EQ(result.exitCode, 0) << Narrow(mode) << ": " << result.err;
    }
}

} // namespace
