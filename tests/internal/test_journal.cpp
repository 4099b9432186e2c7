// Rewrites in place through a journal, over a file system that can fail any step or end the
// process in the middle of one: a writer killed at any moment leaves the old content or a
// complete journal, readers read the journal, and the next writer finishes or discards it. Also
// the rules for a file that another program is writing: reads wait for it, a read that waits
// too long answers the last version, and a write never builds on what it could read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "os/System.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Platform.h"
#include "tests/support/TestSupport.h"
#include "util/ini/Engine.h"
#include "util/ini/replace/Journal.h"

using namespace tarvo_test;
using TarvoSDK::ini::Engine;
using TarvoSDK::ini::EngineOptions;
using TarvoSDK::os::IoError;

namespace {

// How a write comes to rewrite the file in place.
enum class Route {
    Held,     // the rename is refused, as when another program holds the file open (Windows)
    HardLink, // the file has a second name
};

const char* RouteName(Route route) {
    return route == Route::Held ? "held" : "hard_link";
}

// The file of every case, and what a write of k=n makes of it (shorter, so that a rewrite
// that is not cut to length leaves a tail).
const std::string kOld = "; old\n[s]\nk=" + std::string(120, 'o') + "\nother=1\n";
const std::string kNew = "; old\n[s]\nk=n\nother=1\n";
const std::wstring kOldValue(120, L'o');

std::wstring Get(Engine& engine, const std::wstring& file, const wchar_t* key) {
    wchar_t buffer[256];
    const auto n = engine.Read(L"s", key, L"(default)", buffer, 256, file.c_str());
    return std::wstring(buffer, n);
}

EngineOptions Impatient() {
    EngineOptions options;
    options.busyPatienceMilliseconds = 100;
    return options;
}

// A settings file (an hour old, so that cached copies are trusted) with, on the hard-link
// route, a second name.
class JournalFile {
public:
    explicit JournalFile(Route route, const std::string& bytes = kOld)
        : path_(dir_.file(L"test.ini")) {
        WriteBytes(fs::path(path_), bytes);
        fs::last_write_time(fs::path(path_),
                            fs::last_write_time(fs::path(path_)) - std::chrono::hours(1));
        if (route == Route::HardLink) {
            std::error_code error;
            fs::create_hard_link(fs::path(path_), dir_.path() / "second name.ini", error);
            linked_ = !error;
        }
    }
    const std::wstring& path() const { return path_; }
    std::string Bytes() const { return ReadBytes(fs::path(path_)); }
    bool linked() const { return linked_; }
    std::string SecondNameBytes() const { return ReadBytes(dir_.path() / "second name.ini"); }
    // Entries of the folder other than the file and its second name.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "test.ini" && name != "second name.ini" &&
                !tarvo_test::IsLockFile(entry.path()))
                names.push_back(name);
        }
        return names;
    }
    fs::path Folder() const { return dir_.path(); }

private:
    TempDir dir_;
    std::wstring path_;
    bool linked_ = false;
};

// Sets up `files` so that a write of `route` rewrites in place.
void Prepare(FaultySystem& files, Route route) {
    if (route == Route::Held)
        files.RefuseRename();
}

// A moment of the rewrite at which the writer dies: the call of `step` after `skip` others
// (the held route first writes and renames a temporary file for the refused rename, which
// `skipHeld` passes over), writing `cut` bytes of a dying Write or Rewrite.
struct KillPoint {
    const char* name;
    Step step;
    int skipHeld;
    int skipLinked;
    std::size_t cut;
    bool committed; // the new content is in place, or in a complete journal
};

const KillPoint kKillPoints[] = {
    {"journal_half_written", Step::Write, 1, 0, 30, false},
    {"journal_not_yet_named", Step::Replace, 1, 0, 0, false},
    {"journal_named", Step::FlushFolder, 0, 0, 0, true},
    {"file_partly_rewritten", Step::Rewrite, 0, 0, 8, true},
    {"file_rewritten_not_cut", Step::Rewrite, 0, 0, SIZE_MAX, true},
    {"journal_not_removed", Step::Remove, 0, 0, 0, true},
};

struct KillCase {
    Route route;
    KillPoint point;
};

std::vector<KillCase> KillCases() {
    std::vector<KillCase> cases;
    for (const Route route : {Route::Held, Route::HardLink}) {
        for (const KillPoint& point : kKillPoints)
            cases.push_back(KillCase{route, point});
    }
    return cases;
}

void PrintTo(const KillCase& row, std::ostream* out) {
    *out << RouteName(row.route) << " " << row.point.name;
}

class WriterDies : public testing::TestWithParam<KillCase> {};

} // namespace

// The writer of WriterDies, in a child process: TARVO_TEST_DYING_WRITE is
// "FILE|ROUTE|STEP|SKIP|CUT" (ROUTE 0 held, 1 hard link; STEP a Step).
TEST(JournalChild, WriteThatDies) {
    const auto plan = TarvoSDK::os::Real().GetEnvironmentValue(L"TARVO_TEST_DYING_WRITE");
    if (!plan)
        GTEST_SKIP() << "the writer of WriterDies, run in a child process";
    std::vector<std::wstring> parts;
    for (std::size_t at = 0;;) {
        const std::size_t bar = plan->find(L'|', at);
        parts.push_back(plan->substr(at, bar - at));
        if (bar == std::wstring::npos)
            break;
        at = bar + 1;
    }
    ASSERT_EQ(parts.size(), 5u);
    const std::wstring& file = parts[0];
    const auto route = static_cast<Route>(std::stoi(parts[1]));
    FaultySystem files;
    Prepare(files, route);
    // Held for real as well where that stops a rename (Windows).
    const auto held = route == Route::Held ? platform::HoldOpen(file, false) : nullptr;
    files.DieAt(static_cast<Step>(std::stoi(parts[2])), std::stoi(parts[3]),
                static_cast<std::size_t>(std::stoull(parts[4])));
    Engine engine(files);
    const int result = engine.Write(L"s", L"k", L"n", file.c_str());
    ADD_FAILURE() << "the write returned " << result << " instead of ending the process";
}

TEST_P(WriterDies, LeavesOldContentOrACompleteJournal) {
    const KillCase& row = GetParam();
    JournalFile ini(row.route);
    if (row.route == Route::HardLink && !ini.linked())
        GTEST_SKIP() << "no hard links here";
    const int skip = row.route == Route::Held ? row.point.skipHeld : row.point.skipLinked;
    const std::wstring plan = ini.path() + L"|" + std::to_wstring(static_cast<int>(row.route)) +
                              L"|" + std::to_wstring(static_cast<int>(row.point.step)) + L"|" +
                              std::to_wstring(skip) + L"|" + std::to_wstring(row.point.cut);
    const ChildResult child =
        RunChild(ProgramPath(), {L"--gtest_filter=JournalChild.WriteThatDies"},
                 {{L"TARVO_TEST_DYING_WRITE", plan}});
    ASSERT_EQ(child.exitCode, kDiedExitCode) << child.out << child.err;

    // A reader that never saw the file: the old content, or the journal's.
    {
        Engine reader(TarvoSDK::os::Real());
        EXPECT_EQ(Get(reader, ini.path(), L"k"), row.point.committed ? L"n" : kOldValue);
        EXPECT_EQ(Get(reader, ini.path(), L"other"), L"1");
    }
    // The next writer finishes the rewrite (or drops what the dead one left) before its own
    // edit, and removes every file that the dead one made.
    Engine writer(TarvoSDK::os::Real());
    ASSERT_EQ(writer.Write(L"s", L"after", L"1", ini.path().c_str()), 1);
    EXPECT_EQ(ini.Bytes(), (row.point.committed ? kNew : kOld) + "after=1\n");
    EXPECT_TRUE(ini.Others().empty()) << ini.Others().front();
    if (row.route == Route::HardLink) {
        EXPECT_EQ(ini.SecondNameBytes(), ini.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, WriterDies, testing::ValuesIn(KillCases()),
                         [](const testing::TestParamInfo<KillCase>& row) {
                             return std::string(RouteName(row.param.route)) + "_" +
                                    row.param.point.name;
                         });

namespace {

// A step of the rewrite that fails: the write returns `result`, and `kept` tells whether the
// journal stays for the next writer (the new content is then what readers see).
struct RewriteFault {
    const char* name;
    Step step;
    IoError error;
    int skipHeld;
    int skipLinked;
    int times;
    int result;
    bool journalKept;
};

const RewriteFault kRewriteFaults[] = {
    // The file stays busy: nothing was rewritten, the journal goes.
    {"file_busy", Step::Rewrite, IoError::Busy, 0, 0, -1, 0, false},
    // The rewrite fails, the old content is put back, the journal goes.
    {"rewrite_fails", Step::Rewrite, IoError::NoSpace, 0, 0, 1, 0, false},
    // The old content cannot be put back either: the journal stays, and with it the write.
    {"rewrite_and_restore_fail", Step::Rewrite, IoError::Other, 0, 0, 2, 1, true},
    {"journal_not_written", Step::Write, IoError::NoSpace, 1, 0, 1, 0, false},
    {"journal_not_flushed", Step::Flush, IoError::Other, 1, 0, 1, 0, false},
    {"journal_not_named", Step::Replace, IoError::AccessDenied, 1, 0, 1, 0, false},
    // After the journal is in place nothing can stop the write.
    {"folder_flush_fails", Step::FlushFolder, IoError::Other, 0, 0, 1, 1, false},
    {"journal_not_removed", Step::Remove, IoError::AccessDenied, 0, 0, 1, 1, true},
};

struct FaultCase {
    Route route;
    RewriteFault fault;
};

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    for (const Route route : {Route::Held, Route::HardLink}) {
        for (const RewriteFault& fault : kRewriteFaults)
            cases.push_back(FaultCase{route, fault});
    }
    return cases;
}

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << RouteName(row.route) << " " << row.fault.name;
}

class RewriteFails : public testing::TestWithParam<FaultCase> {};

} // namespace

TEST_P(RewriteFails, ZeroOnlyWithTheOldContentInPlace) {
    const FaultCase& row = GetParam();
    JournalFile ini(row.route);
    if (row.route == Route::HardLink && !ini.linked())
        GTEST_SKIP() << "no hard links here";
    FaultySystem files;
    Engine engine(files, Impatient());
    Prepare(files, row.route);
    files.FailNext(row.fault.step, row.fault.error,
                   row.route == Route::Held ? row.fault.skipHeld : row.fault.skipLinked,
                   row.fault.times);
    ASSERT_EQ(engine.Write(L"s", L"k", L"n", ini.path().c_str()), row.fault.result);
    ASSERT_TRUE(files.Fired());
    files.Clear();
    const bool written = row.fault.result == 1;
    if (!row.fault.journalKept) {
        EXPECT_EQ(ini.Bytes(), written ? kNew : kOld);
        EXPECT_TRUE(ini.Others().empty()) << ini.Others().front();
    } else {
        EXPECT_TRUE(fs::exists(ini.Folder() / ".test.ini.journal"));
    }
    // Readers of this library see what the result says, in this process and in a new one.
    Engine other(TarvoSDK::os::Real());
    for (Engine* reader : {&engine, &other})
        EXPECT_EQ(Get(*reader, ini.path(), L"k"), written ? L"n" : kOldValue);
    // The next write finishes the file.
    ASSERT_EQ(other.Write(L"s", L"after", L"1", ini.path().c_str()), 1);
    EXPECT_EQ(ini.Bytes(), (written ? kNew : kOld) + "after=1\n");
    EXPECT_TRUE(ini.Others().empty()) << ini.Others().front();
    if (row.route == Route::HardLink) {
        EXPECT_EQ(ini.SecondNameBytes(), ini.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RewriteFails, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& row) {
                             return std::string(RouteName(row.param.route)) + "_" +
                                    row.param.fault.name;
                         });

// A journal is whole or it is not one: any damage, and a journal of another file that once had
// the name, leave the file as it is; the next writer removes them.
// The journal lies beside its file under the file's hidden name, whatever the path looks like.
TEST(Journal, NameLiesBesideTheFile) {
    struct Case {
        std::wstring file;
        std::wstring journal;
    };
    std::vector<Case> cases = {{L"a.ini", L".a.ini.journal"},
                               {L"dir/sub/a.ini", L"dir/sub/.a.ini.journal"},
                               {L"/a.ini", L"/.a.ini.journal"}};
    if (kWindows) {
        cases.push_back({L"C:\\dir\\a.ini", L"C:\\dir\\.a.ini.journal"});
        cases.push_back({L"C:a.ini", L"C:.a.ini.journal"});
    }
    for (const Case& c : cases)
        EXPECT_EQ(TarvoSDK::ini::JournalPathOf(c.file), c.journal);
}

TEST(Journal, DamagedOrForeignJournalsAreNeverApplied) {
    TarvoSDK::os::FileStatus target;
    target.exists = target.hasIdentity = true;
    target.volume = 7;
    target.index = 42;
    const std::string whole = TarvoSDK::ini::EncodeJournal(kNew, target);
    const auto decoded = TarvoSDK::ini::DecodeJournal(whole);
    ASSERT_EQ(decoded.state, TarvoSDK::ini::Journal::State::Complete);
    EXPECT_EQ(decoded.content, kNew);
    EXPECT_TRUE(decoded.Describes(target));

    std::string flipped = whole;
    flipped[flipped.size() - 3] ^= 1;
    const std::vector<std::string> damaged = {
        whole.substr(0, whole.size() - 1), // cut
        whole + "x",                       // longer
        flipped,
        "x" + whole.substr(1),             // not a journal
        whole.substr(0, whole.find('\n')), // header only
        std::string(whole.size(), '\0'),   // zeros, as a power cut may leave
    };
    for (const std::string& bytes : damaged) {
        EXPECT_EQ(TarvoSDK::ini::DecodeJournal(bytes).state,
                  TarvoSDK::ini::Journal::State::Damaged);
    }

    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "journal of another file" : "damaged journal");
        JournalFile ini(Route::Held);
        TarvoSDK::os::FileStatus status;
        ASSERT_EQ(TarvoSDK::os::Real().Status(ini.path(), TarvoSDK::os::StatusDetail::Full, status),
                  IoError::None);
        ++status.index;
        WriteBytes(ini.Folder() / ".test.ini.journal",
                   foreign ? TarvoSDK::ini::EncodeJournal(kNew, status) : flipped);
        Engine engine(TarvoSDK::os::Real());
        EXPECT_EQ(Get(engine, ini.path(), L"k"), kOldValue);
        ASSERT_EQ(engine.Write(L"s", L"after", L"1", ini.path().c_str()), 1);
        EXPECT_EQ(ini.Bytes(), kOld + "after=1\n");
        EXPECT_TRUE(ini.Others().empty());
    }
}

// The look for a journal opens one only when its name is there; the name's status query is all
// that the usual case, no journal, costs.
TEST(Journal, IsOpenedOnlyWhenItsNameIsThere) {
    JournalFile ini(Route::Held);
    FaultySystem files;
    TarvoSDK::ini::Journal journal;
    ASSERT_EQ(TarvoSDK::ini::ReadJournal(files, ini.path(), journal), IoError::None);
    EXPECT_EQ(journal.state, TarvoSDK::ini::Journal::State::None);
    EXPECT_EQ(files.Calls(Step::JournalStatus), 1u);
    EXPECT_EQ(files.Calls(Step::ReadJournal), 0u);

    TarvoSDK::os::FileStatus status;
    ASSERT_EQ(TarvoSDK::os::Real().Status(ini.path(), TarvoSDK::os::StatusDetail::Full, status),
              IoError::None);
    WriteBytes(ini.Folder() / ".test.ini.journal", TarvoSDK::ini::EncodeJournal(kNew, status));
    ASSERT_EQ(TarvoSDK::ini::ReadJournal(files, ini.path(), journal), IoError::None);
    EXPECT_EQ(journal.state, TarvoSDK::ini::Journal::State::Complete);
    EXPECT_EQ(journal.content, kNew);
    EXPECT_EQ(files.Calls(Step::ReadJournal), 1u);
}

// A file whose name nearly fills the longest name its folder takes has a journal name that no
// entry can have: it has no journal, and a read answers at once instead of waiting for one.
TEST(Journal, NoneCanHaveANameLongerThanTheFolderTakes) {
    TempDir dir;
    // 252 characters: within the usual limit of 255, the journal's 261 beyond it.
    const std::wstring file = dir.file(std::wstring(248, L'b') + L".ini");
    WriteBytes(fs::path(file), "[s]\nk=v\n");
    FaultySystem files;
    Engine engine(files, Impatient());
    EXPECT_EQ(Get(engine, file, L"k"), L"v");
    EXPECT_EQ(files.Calls(Step::JournalStatus), 1u);
    TarvoSDK::ini::Journal journal;
    EXPECT_EQ(TarvoSDK::ini::ReadJournal(files, file, journal), IoError::None);
    EXPECT_EQ(journal.state, TarvoSDK::ini::Journal::State::None);
}

// --- A file that another program is writing ------------------------------------------------

TEST(BusyFile, ReadWaitsUntilTheWriterIsDone) {
    JournalFile ini(Route::Held);
    FaultySystem files;
    Engine engine(files);
    files.FailNext(Step::Read, IoError::Busy, 0, 20);
    EXPECT_EQ(Get(engine, ini.path(), L"other"), L"1");
    EXPECT_EQ(files.Calls(Step::Read), 21u);
    EXPECT_EQ(files.Calls(Step::SharedRead), 0u);
}

TEST(BusyFile, HeldButUnchangedFileIsReadWithTheHoldersWritesAllowed) {
    // A program that keeps the file open for writing without writing: after the wait the
    // file is read anyway, once; later reads use that copy while the file stays unchanged.
    JournalFile ini(Route::Held);
    FaultySystem files;
    Engine engine(files, Impatient());
    files.FailNext(Step::Read, IoError::Busy, 0, -1);
    EXPECT_EQ(Get(engine, ini.path(), L"other"), L"1");
    EXPECT_EQ(files.Calls(Step::SharedRead), 1u);
    const auto waited = files.Calls(Step::Read);
    EXPECT_EQ(Get(engine, ini.path(), L"k"), kOldValue);
    EXPECT_EQ(files.Calls(Step::Read), waited);
    EXPECT_EQ(files.Calls(Step::SharedRead), 1u);
}

TEST(BusyFile, FileThatKeepsChangingAnswersTheLastVersionRead) {
    JournalFile ini(Route::Held);
    FaultySystem files;
    Engine engine(files, Impatient());
    ASSERT_EQ(Get(engine, ini.path(), L"other"), L"1");
    // Another program writes the file, and goes on writing while the read waits.
    WriteBytes(fs::path(ini.path()), "[s]\nother=2\n");
    int writes = 0;
    files.BeforeRead([&](std::size_t) {
        if (writes++ < 3)
            WriteBytes(fs::path(ini.path()), "[s]\nother=" + std::to_string(3 + writes) + "\n");
    });
    files.FailNext(Step::Read, IoError::Busy, 0, -1);
    EXPECT_EQ(Get(engine, ini.path(), L"other"), L"1");
    EXPECT_EQ(files.Calls(Step::SharedRead), 0u);
    // A write never builds on a file that it could not read whole.
    EXPECT_EQ(engine.Write(L"s", L"k", L"w", ini.path().c_str()), 0);
    EXPECT_EQ(ini.Bytes(), "[s]\nother=6\n");
    files.Clear();
    EXPECT_EQ(Get(engine, ini.path(), L"other"), L"6");
}

// A program that truncates the file and then writes it anew: the moment between is never
// taken for the file's content, by a read or by a write.
TEST(BusyFile, TruncatedFileIsReadAgainWhenItsWriterGoesOn) {
    const std::string full = "[s]\nk=v\nother=1\n";
    struct Case {
        const char* name;
        bool cached;          // this process read the file before
        std::size_t truncate; // bytes left by the truncation
    };
    for (const Case& row :
         {Case{"emptied_not_cached", false, 0}, Case{"emptied", true, 0}, Case{"cut", true, 8}}) {
        SCOPED_TRACE(row.name);
        for (const bool write : {false, true}) {
            if (!row.cached && !write)
                continue; // a first read of an empty file is taken as it is
            JournalFile ini(Route::Held, full);
            FaultySystem files;
            Engine engine(files);
            if (row.cached) {
                ASSERT_EQ(Get(engine, ini.path(), L"k"), L"v");
            }
            std::error_code error;
            fs::resize_file(fs::path(ini.path()), row.truncate, error);
            ASSERT_FALSE(error);
            int reads = 0;
            files.BeforeRead([&](std::size_t) {
                if (++reads == 2) // the read after the first one that found the file cut
                    WriteBytes(fs::path(ini.path()), "[s]\nk=w\nother=1\n");
            });
            if (write) {
                ASSERT_EQ(engine.Write(L"s", L"new", L"1", ini.path().c_str()), 1);
                EXPECT_EQ(ini.Bytes(), "[s]\nk=w\nother=1\nnew=1\n");
            } else {
                EXPECT_EQ(Get(engine, ini.path(), L"other"), L"1");
                EXPECT_EQ(Get(engine, ini.path(), L"k"), L"w");
            }
        }
    }
}
