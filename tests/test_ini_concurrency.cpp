// Concurrent and interrupted writers of one INI file: no update is lost, and a writer killed at
// any moment leaves the old file or the new one, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"

using namespace tarvo_test;

namespace {

const fs::path kProbe = SiblingProgram("ini_probe");

// Eight threads of this process, each writing `count` keys "PREFIX-T-I" = "vI".
void WriteKeysInThreads(const std::wstring& file, const std::wstring& prefix, int count,
                        int& failures) {
    std::vector<std::thread> threads;
    std::vector<int> failed(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < count; ++i) {
                const std::wstring key =
                    prefix + L"-" + std::to_wstring(t) + L"-" + std::to_wstring(i);
                if (Put(file, L"s", key.c_str(), (L"v" + std::to_wstring(i)).c_str()) != 1)
                    ++failed[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const int f : failed)
        failures += f;
}

int ExpectAllKeys(const std::wstring& file, const std::wstring& prefix, int count,
                  int threads = 8) {
    int missing = 0;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < count; ++i) {
            const std::wstring key = prefix + L"-" + std::to_wstring(t) + L"-" + std::to_wstring(i);
            if (Value(file, L"s", key.c_str()) != L"v" + std::to_wstring(i))
                ++missing;
        }
    }
    return missing;
}

// A writer process of the tests below: how it names the file and how it is started.
struct Writer {
    std::string name;      // also the prefix of its keys
    std::wstring spelling; // the file, as this writer names it
    fs::path folder;       // its working folder (empty: this process's)
    std::vector<EnvChange> env;
    std::vector<std::wstring> user; // USER and GROUP to become (POSIX, as root), or none
};

// Starts all writers at once, each with `threads` threads that write `count` keys of their own,
// and returns how many of those keys `file` lacks afterwards (failed writes included).
int LostKeys(const std::wstring& file, const std::vector<Writer>& writers, int threads, int count) {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const Writer& writer : writers) {
        std::vector<std::wstring> args{
            L"write-keys",          writer.spelling,
            Widen(writer.name),     std::to_wstring(threads),
            std::to_wstring(count), writer.folder.empty() ? L"-" : writer.folder.wstring()};
        args.insert(args.end(), writer.user.begin(), writer.user.end());
        children.push_back(std::make_unique<ChildProcess>(kProbe, args, writer.env));
        EXPECT_TRUE(children.back()->started()) << writer.name;
    }
    int lost = 0;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        const ChildResult result = children[i]->wait(std::chrono::minutes(10));
        EXPECT_EQ(result.exitCode, 0) << writers[i].name << ": " << result.out << result.err;
        const int missing = ExpectAllKeys(file, Widen(writers[i].name), count, threads);
        EXPECT_EQ(missing, 0) << writers[i].name;
        lost += missing;
    }
    return lost;
}

// Keys per thread and threads per process of the writer tests: a few seconds in all.
constexpr int kKeysPerThread = 40;
constexpr int kThreadsPerWriter = 4;

} // namespace

TEST(Concurrency, TwoProcessesOfEightThreadsLoseNoKey) {
    constexpr int kCount = 200;
    IniFile ini;
    ini.Set("; shared\n[s]\n");
    ChildProcess other(kProbe,
                       {L"write-keys", ini.path(), L"child", L"8", std::to_wstring(kCount)});
    ASSERT_TRUE(other.started());
    int failures = 0;
    WriteKeysInThreads(ini.path(), L"here", kCount, failures);
    const ChildResult child = other.wait(std::chrono::minutes(10));
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ExpectAllKeys(ini.path(), L"here", kCount), 0);
    EXPECT_EQ(ExpectAllKeys(ini.path(), L"child", kCount), 0);
    TarvoSDK::Array<wchar_t> names(8);
    const auto n = TarvoSDK::Util::GetPrivateProfileStringW(L"s", nullptr, L"", names, ini.c_str());
    std::size_t listed = 0;
    for (std::size_t at = 0; at < n; at += std::wcslen(names.Data() + at) + 1)
        ++listed;
    EXPECT_EQ(listed, 2u * 8 * kCount);
    EXPECT_EQ(ini.Bytes().compare(0, 13, "; shared\n[s]\n"), 0);
}

// Writers of one file take one lock whatever their environment (the folders that a per-user
// lock could live in), working folder and spelling of the path.
TEST(Concurrency, WritersWithOtherEnvironmentsAndSpellingsLoseNoKey) {
    TempDir dir;
    const fs::path folder = dir.path() / "a long folder name";
    fs::create_directories(folder / "sub");
    const fs::path file = folder / "settings file.ini";
    WriteBytes(file, "; shared\n[s]\n");
    const std::wstring absolute = file.wstring();
    std::vector<Writer> writers{{"plain", absolute, {}, {}, {}}};
    if (platform::HasPosixProcessControls()) {
        for (const char* sub : {"runtime", "home", "tmp-a", "tmp-b"})
            fs::create_directory(dir.path() / sub);
        fs::create_directory_symlink(folder, dir.path() / "link");
        const EnvChange noRuntime{L"XDG_RUNTIME_DIR", std::nullopt};
        const EnvChange noCache{L"XDG_CACHE_HOME", std::nullopt};
        writers.push_back({"runtime_dir_relative",
                           L"settings file.ini",
                           folder,
                           {{L"XDG_RUNTIME_DIR", (dir.path() / "runtime").wstring()}},
                           {}});
        writers.push_back({"home_linked_folder",
                           (dir.path() / "link" / "settings file.ini").wstring(),
                           {},
                           {noRuntime,
                            noCache,
                            {L"HOME", (dir.path() / "home").wstring()},
                            {L"TMPDIR", (dir.path() / "tmp-a").wstring()}},
                           {}});
        writers.push_back({"no_home_dot_dot",
                           L"../settings file.ini",
                           folder / "sub",
                           {noRuntime,
                            noCache,
                            {L"HOME", std::nullopt},
                            {L"TMPDIR", (dir.path() / "tmp-b").wstring()}},
                           {}});
    } else {
        std::wstring upper = absolute;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
        writers.push_back({"long_path_prefix", L"\\\\?\\" + absolute, {}, {}, {}});
        writers.push_back({"other_case", upper, {}, {}, {}});
        writers.push_back({"relative_dot_dot", L"..\\settings file.ini", folder / "sub", {}, {}});
        const std::wstring shortName = platform::ShortPath(absolute);
        if (shortName.empty() || shortName == absolute)
            std::cout << "no 8.3 short name for " << Narrow(absolute)
                      << ": that writer is left out\n";
        else
            writers.push_back({"short_name", shortName, {}, {}, {}});
    }
    EXPECT_EQ(LostKeys(absolute, writers, kThreadsPerWriter, kKeysPerThread), 0);
    EXPECT_EQ(ReadBytes(file).compare(0, 13, "; shared\n[s]\n"), 0);
}

// Two users who may both write the file and its folder (a folder of their group) exclude each
// other too.
TEST(Concurrency, TwoUsersOfASharedFolderLoseNoKey) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "users and groups of this test are POSIX ones";
    if (!platform::RunningAsRoot())
        GTEST_SKIP() << "only root can start writers as two other users";
    // Ids that no account uses: setuid and setgid need no entry in the user database.
    constexpr std::uint32_t kGroup = 61000;
    const std::wstring group = std::to_wstring(kGroup);
    const std::vector<std::wstring> users{L"61001", L"61002"};
    TempDir dir;
    const fs::path shared = dir.path() / "shared";
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(shared);
    fs::create_directory(tmp);
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    ASSERT_TRUE(platform::ChangeOwner(shared.string(), 0, kGroup));
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid);
    const fs::path file = shared / "settings.ini";
    WriteBytes(file, "[s]\n");
    ASSERT_TRUE(platform::ChangeOwner(file.string(), 0, kGroup));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write);
    // Nothing of the users' own to lock in: no home, no runtime folder, a shared temporary one.
    const std::vector<EnvChange> env{{L"XDG_RUNTIME_DIR", std::nullopt},
                                     {L"XDG_CACHE_HOME", std::nullopt},
                                     {L"HOME", std::nullopt},
                                     {L"TMPDIR", tmp.wstring()}};
    const ChildResult check = RunChild(
        kProbe, {L"write-keys", file.wstring(), L"check", L"1", L"0", L"-", users[0], group}, env);
    if (check.exitCode == 4)
        GTEST_SKIP() << "this system does not let root become another user";
    ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
    std::vector<Writer> writers;
    for (std::size_t i = 0; i < users.size(); ++i)
        writers.push_back({"user" + std::to_string(i), file.wstring(), {}, env, {users[i], group}});
    EXPECT_EQ(LostKeys(file.wstring(), writers, kThreadsPerWriter, kKeysPerThread), 0);
}

namespace {

// How the killed writer's new content reaches the file.
enum class Route {
    Rename,   // a new file renamed over the old one
    HardLink, // the file has a second name: rewritten in place, through its journal
    Held,     // another program holds the file open without delete sharing (Windows): the
              // rename is refused, so the file is rewritten in place through its journal
};

struct KillCase {
    const char* name;
    Route route;
};

// The rounds of a kill test: TARVO_TEST_KILL_ROUNDS when set, else `fallback`.
int KillRounds(int fallback) {
    const char* text = std::getenv("TARVO_TEST_KILL_ROUNDS");
    return text && *text ? static_cast<int>(std::strtol(text, nullptr, 10)) : fallback;
}

// True for a value that the kill test's writers write: "old", "final", or "rTAG-ROUND-x...".
bool KnownValue(const std::string& value) {
    if (value == "old" || value == "final")
        return true;
    std::size_t at = 1;
    for (int number = 0; number < 2; ++number) {
        const std::size_t digits = value.find_first_not_of("0123456789", at);
        if (value[0] != 'r' || digits == at || digits == std::string::npos || value[digits] != '-')
            return false;
        at = digits + 1;
    }
    return value.find_first_not_of('x', at) == std::string::npos;
}

// The first lines of the kill test's file, and the length of the value of its last section:
// several pages, so that a kill can fall in the middle of writing the file.
constexpr char kKillHead[] = "; keep me\n[s]\n";
constexpr std::size_t kPadding = 16 << 10;

// What is wrong with `bytes` as a whole file of the kill test (empty when nothing): its first
// lines, each key line once with a known value, the padding section with its whole value, the
// section that the writers add and remove, and a line break at the end.
std::string DamageOf(const std::string& bytes, int keys) {
    const std::string head = kKillHead;
    if (bytes.compare(0, head.size(), head) != 0)
        return "first lines changed";
    if (bytes.back() != '\n')
        return "no line break at the end";
    std::vector<std::string> lines;
    for (std::size_t at = head.size(); at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < static_cast<std::size_t>(keys) + 2)
        return std::to_string(lines.size()) + " lines";
    for (int i = 0; i < keys; ++i) {
        const std::string name = "k" + std::to_string(i) + "=";
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (line.compare(0, name.size(), name) != 0 || !KnownValue(line.substr(name.size())))
            return "key line " + std::to_string(i) + ": " + line.substr(0, 80);
    }
    const std::vector<std::string> rest(lines.begin() + keys, lines.end());
    if (rest[0] != "[pad]" || rest[1] != "p=" + std::string(kPadding, 'x'))
        return "padding of " + std::to_string(rest[1].size()) + " characters";
    const std::vector<std::string> tail(rest.begin() + 2, rest.end());
    if (!tail.empty() && tail != std::vector<std::string>{"[a]"} &&
        tail != std::vector<std::string>{"[a]", "extra=1"})
        return std::to_string(tail.size()) + " lines after the padding";
    return {};
}

void PrintTo(const KillCase& row, std::ostream* out) {
    *out << row.name;
}

class WriterKilled : public testing::TestWithParam<KillCase> {};

} // namespace

// A writer killed at any moment leaves the old content, or the new content in a complete
// journal that readers read and the next writer finishes; a second name of the file keeps
// naming it; and the temporary files of killed writers do not pile up.
TEST_P(WriterKilled, AtRandomMomentsLeavesOldOrNewContent) {
    const KillCase& row = GetParam();
    if (row.route == Route::Held && !kWindows)
        GTEST_SKIP() << "holding a file open stops a rename on Windows only";
    if (row.route == Route::Rename && kWindows)
        GTEST_SKIP() << "the rename route is killed on POSIX, where a round is quick";
    // Windows starts processes slowly (under Wine): the hard-link route, which is mainly a
    // POSIX one, runs fewer rounds there.
    const int rounds = KillRounds(kWindows && row.route == Route::HardLink ? 30 : 100);
    constexpr int kKeys = 40;
    IniFile ini;
    std::string initial = kKillHead;
    std::vector<std::wstring> previous;
    for (int i = 0; i < kKeys; ++i) {
        initial += "k" + std::to_string(i) + "=old\n";
        previous.emplace_back(L"old");
    }
    initial += "[pad]\np=" + std::string(kPadding, 'x') + "\n";
    ini.Set(initial);
    const fs::path file(ini.path());
    const fs::path other = ini.dir().path() / "second name.ini";
    if (row.route == Route::HardLink) {
        std::error_code error;
        fs::create_hard_link(file, other, error);
        if (error)
            GTEST_SKIP() << "no hard links here: " << error.message();
    }
    const fs::path journal = ini.dir().path() / ".test.ini.journal";
    TempDir markers;
    std::unique_ptr<ChildProcess> holder;
    if (row.route == Route::Held) {
        const fs::path open = markers.path() / "open";
        holder = std::make_unique<ChildProcess>(
            kProbe, std::vector<std::wstring>{L"hold-open", ini.path(), open.wstring()});
        ASSERT_TRUE(holder->started());
        for (int i = 0; i < 3000 && !fs::exists(open); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(open));
    }

    // Meanwhile a reader of this process never sees a rewrite half done: the padding is
    // always whole, and the keys hold known values.
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        TarvoSDK::Array<wchar_t> value(8);
        while (reading) {
            const auto n =
                TarvoSDK::Util::GetPrivateProfileStringW(L"pad", L"p", L"", value, ini.c_str());
            const std::wstring key = Value(ini.path(), L"s", L"k39", L"(missing)");
            if (n != kPadding || std::wstring(value.Data(), 16) != std::wstring(16, L'x') ||
                !KnownValue(Narrow(key)))
                ++badReads;
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct StopReader {
        std::atomic<bool>& reading;
        std::thread& reader;
        ~StopReader() {
            reading = false;
            reader.join();
        }
    } stopReader{reading, reader};

    std::mt19937 random(12345);
    int changedRounds = 0;
    int journalRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(badReads.load(), 0);
        const fs::path marker = markers.path() / "started";
        fs::remove(marker);
        ChildProcess writer(kProbe, {L"rewrite-loop", ini.path(), std::to_wstring(kKeys),
                                     marker.wstring(), std::to_wstring(round)});
        ASSERT_TRUE(writer.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (row.route == Route::Held) {
            // Each write waits half a second for its rename first: the kill falls at once or
            // within the next 30 ms after the rewrite in place begins (its journal appears, or
            // the file changes). A journal of the round before is finished first.
            bool finished = !fs::exists(journal);
            auto size = fs::file_size(file);
            auto time = fs::last_write_time(file);
            while (writer.running() && std::chrono::steady_clock::now() < deadline) {
                const bool journalThere = fs::exists(journal);
                if (!finished) {
                    finished = !journalThere;
                    size = fs::file_size(file);
                    time = fs::last_write_time(file);
                } else if (journalThere || fs::file_size(file) != size ||
                           fs::last_write_time(file) != time) {
                    break;
                }
                std::this_thread::yield();
            }
            if (round % 2 == 1)
                std::this_thread::sleep_for(std::chrono::microseconds(
                    std::uniform_int_distribution<int>(0, 30000)(random)));
        } else {
            // From the writer's first write on, at a random moment.
            while (!fs::exists(marker) && writer.running() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        }
        writer.kill();
        writer.wait();

        bool changed = false;
        for (int i = 0; i < kKeys; ++i) {
            const std::wstring key = L"k" + std::to_wstring(i);
            const std::wstring now = Value(ini.path(), L"s", key.c_str(), L"(missing)");
            // Each key holds its old value or one that this round's writer wrote.
            const std::wstring mine = L"r" + std::to_wstring(round) + L"-";
            ASSERT_TRUE(now == previous[static_cast<std::size_t>(i)] || now.rfind(mine, 0) == 0)
                << Narrow(key) << "=" << Narrow(now);
            changed = changed || now != previous[static_cast<std::size_t>(i)];
            previous[static_cast<std::size_t>(i)] = now;
        }
        // Without a journal the file itself is whole; with one, the next writer finishes it
        // (until then a reader that had the file cached may still answer the old values).
        const bool journalLeft = fs::exists(journal);
        if (journalLeft) {
            ++journalRounds;
        } else {
            ASSERT_EQ(DamageOf(ini.Bytes(), kKeys), "");
        }
        changedRounds += (changed || journalLeft) ? 1 : 0;
        // (The other name shows the same bytes; after a rename it would show the old ones.)
        if (row.route == Route::HardLink) {
            ASSERT_TRUE(ReadBytes(other) == ini.Bytes());
        }
    }
    if (holder) {
        holder->kill();
        holder->wait();
    }
    // The next writer finishes what the last one left, and clears the temporary files of all.
    ASSERT_EQ(Put(ini.path(), L"s", L"k0", L"final"), 1);
    EXPECT_EQ(DamageOf(ini.Bytes(), kKeys), "");
    for (int i = 1; i < kKeys; ++i) {
        const std::wstring key = L"k" + std::to_wstring(i);
        EXPECT_EQ(Value(ini.path(), L"s", key.c_str(), L"(missing)"),
                  previous[static_cast<std::size_t>(i)]);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(ini.dir().path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos || name.find(".journal") != std::string::npos)
            left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left, such as " << left.front();
    EXPECT_GT(changedRounds, rounds / 4); // the kills did land while the writer was writing
    EXPECT_EQ(badReads.load(), 0) << "of " << reads.load() << " reads";
    std::printf("%d rounds, %d changed, %d left a journal; %d reads\n", rounds, changedRounds,
                journalRounds, reads.load());
}

INSTANTIATE_TEST_SUITE_P(Routes, WriterKilled,
                         testing::Values(KillCase{"rename", Route::Rename},
                                         KillCase{"hard_link", Route::HardLink},
                                         KillCase{"held", Route::Held}),
                         [](const testing::TestParamInfo<KillCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(Concurrency, WriteBeyondFileSizeLimitFailsAndKeepsOldFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "RLIMIT_FSIZE is POSIX";
    IniFile ini;
    ini.Set("[s]\nk=old\n");
    const ChildResult result =
        RunChild(kProbe, {L"write", ini.path(), L"s", L"k", std::wstring(100000, L'x'), L"4096"});
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(ini.Bytes(), "[s]\nk=old\n");
    // A write within the limit still works in the same conditions.
    const ChildResult small = RunChild(kProbe, {L"write", ini.path(), L"s", L"k", L"new", L"4096"});
    EXPECT_EQ(small.out, "1\n");
    EXPECT_EQ(ini.Bytes(), "[s]\nk=new\n");
}

TEST(Concurrency, WriteIntoReadOnlyFolderFailsAndKeepsOldFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "folder permissions are POSIX";
    IniFile ini;
    const fs::path folder = ini.dir().path() / "ro";
    fs::create_directory(folder);
    const fs::path file = folder / "test.ini";
    WriteBytes(file, "[s]\nk=old\n");
    fs::permissions(file, fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    std::vector<std::wstring> args{L"write", file.wstring(), L"s", L"k", L"new", L"0"};
    if (platform::RunningAsRoot()) {
        // Permissions do not stop root: write as an unprivileged user.
        constexpr std::uint32_t kNobody = 65534;
        ASSERT_TRUE(platform::ChangeOwner(file.string(), kNobody));
        args.push_back(std::to_wstring(kNobody));
    }
    // No lock file can be made there: the write fails before anything else, reads still work.
    const ChildResult result = RunChild(kProbe, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
    EXPECT_EQ(Value(file.wstring(), L"s", L"k"), L"old");
    // The same writer succeeds once the folder may be written.
    fs::permissions(folder, fs::perms::all);
    const ChildResult control = RunChild(kProbe, args);
    EXPECT_EQ(control.out, "1\n") << control.err;
    EXPECT_EQ(ReadBytes(file), "[s]\nk=new\n");
}

namespace {

struct ForeignCase {
    const char* name;
    bool utf16; // the file is UTF-16LE with a byte order mark (the system's writer keeps it)
};

void PrintTo(const ForeignCase& row, std::ostream* out) {
    *out << row.name;
}

class ForeignWriter : public testing::TestWithParam<ForeignCase> {};

// How long each case runs: TARVO_TEST_FOREIGN_SECONDS, else two seconds.
std::chrono::seconds ForeignTime() {
    const char* text = std::getenv("TARVO_TEST_FOREIGN_SECONDS");
    return std::chrono::seconds(text && *text ? std::strtol(text, nullptr, 10) : 2);
}

} // namespace

// The system's profile functions rewrite the file in place (truncate, then write). With them in
// a tight loop on the same file, this library writes and reads it: no write of ours builds on
// the file half written (so no key is lost and the encoding stays), and no read answers the
// default for a key that is there.
TEST_P(ForeignWriter, InPlaceWritesAreWaitedForNeverCopied) {
    const ForeignCase& row = GetParam();
    if (!platform::reference::Available())
        GTEST_SKIP() << "the system's profile functions are at hand on Windows only (POSIX: "
                        "internal_test_journal, BusyFile.*)";
    constexpr int kKeys = 20;
    IniFile ini;
    std::u16string text = u"; kept\r\n[s]\r\n";
    for (int i = 0; i < kKeys; ++i) {
        const std::string line = "k" + std::to_string(i) + "=value-" + std::to_string(i) + "\r\n";
        text += std::u16string(line.begin(), line.end());
    }
    std::string bytes;
    if (row.utf16) {
        bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    } else {
        bytes.assign(text.begin(), text.end());
    }
    ini.Set(bytes);
    // The reader has read the file once before the other program starts.
    ASSERT_EQ(Value(ini.path(), L"s", L"k0"), L"value-0");

    std::atomic<bool> running{true};
    std::atomic<int> foreignWrites{0};
    std::atomic<int> foreignFailedWrites{0};
    std::atomic<int> ourWrites{0};
    std::atomic<int> ourFailedWrites{0};
    std::atomic<int> reads{0};
    std::atomic<int> wrongReads{0};
    std::thread foreign([&] {
        for (int i = 0; running; ++i) {
            if (platform::reference::WriteString(L"sys", L"n", std::to_wstring(i).c_str(),
                                                 ini.c_str()) != 0)
                ++foreignWrites;
            else
                ++foreignFailedWrites; // refused while this library reads the file
        }
    });
    std::thread writer([&] {
        for (int i = 0; running; ++i) {
            if (Put(ini.path(), L"ours", L"m", std::to_wstring(i).c_str()) == 1)
                ++ourWrites;
            else
                ++ourFailedWrites;
        }
    });
    std::thread reader([&] {
        for (int i = 0; running; ++i) {
            const int key = i % kKeys;
            const std::wstring name = L"k" + std::to_wstring(key);
            if (Value(ini.path(), L"s", name.c_str(), L"(default)") !=
                L"value-" + std::to_wstring(key))
                ++wrongReads;
            ++reads;
        }
    });
    std::this_thread::sleep_for(ForeignTime());
    running = false;
    foreign.join();
    writer.join();
    reader.join();

    EXPECT_EQ(wrongReads.load(), 0) << "of " << reads.load() << " reads";
    const std::string after = ini.Bytes();
    // The encoding is kept: a byte order mark stays, and none comes.
    EXPECT_EQ(after.compare(0, 2, "\xFF\xFE") == 0, row.utf16);
    for (int i = 0; i < kKeys; ++i) {
        const std::wstring name = L"k" + std::to_wstring(i);
        EXPECT_EQ(Value(ini.path(), L"s", name.c_str(), L"(missing)"),
                  L"value-" + std::to_wstring(i));
    }
    EXPECT_GT(foreignWrites.load(), 0);
    EXPECT_GT(ourWrites.load(), 0);
    std::printf("%d writes of the system's function (%d failed), %d of ours (%d failed), %d "
                "reads\n",
                foreignWrites.load(), foreignFailedWrites.load(), ourWrites.load(),
                ourFailedWrites.load(), reads.load());
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignWriter,
                         testing::Values(ForeignCase{"utf16le", true}, ForeignCase{"ansi", false}),
                         [](const testing::TestParamInfo<ForeignCase>& row) {
                             return std::string(row.param.name);
                         });
