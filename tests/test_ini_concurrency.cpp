// Concurrent and interrupted writers of one INI file: no update is lost, and a writer killed at
// any moment leaves the old file or the new one, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <memory>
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
                const std::wstring key = prefix + L"-" + std::to_wstring(t) + L"-" + std::to_wstring(i);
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
    ChildProcess other(kProbe, {L"write-keys", ini.path(), L"child", L"8", std::to_wstring(kCount)});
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

TEST(Concurrency, WriterKilledAtRandomMomentsLeavesWholeFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "kill rounds run on POSIX";
    constexpr int kKeys = 40;
    IniFile ini;
    std::string initial = "; keep me\n[s]\n";
    std::vector<std::wstring> previous;
    for (int i = 0; i < kKeys; ++i) {
        initial += "k" + std::to_string(i) + "=old\n";
        previous.emplace_back(L"old");
    }
    ini.Set(initial);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 20000);
    int rounds = 0;
    int changedRounds = 0;
    for (; rounds < 200; ++rounds) {
        const fs::path marker = ini.dir().path() / "started";
        fs::remove(marker);
        ChildProcess writer(kProbe,
                            {L"rewrite-loop", ini.path(), std::to_wstring(kKeys), marker.wstring(),
                             std::to_wstring(rounds)});
        ASSERT_TRUE(writer.started());
        // From the writer's first write on, kill it at a random moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(marker) && writer.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        writer.kill();
        writer.wait();

        const std::string bytes = ini.Bytes();
        ASSERT_EQ(bytes.compare(0, 14, "; keep me\n[s]\n"), 0) << "round " << rounds;
        ASSERT_EQ(bytes.back(), '\n') << "round " << rounds;
        bool changed = false;
        for (int i = 0; i < kKeys; ++i) {
            const std::wstring key = L"k" + std::to_wstring(i);
            const std::wstring now = Value(ini.path(), L"s", key.c_str(), L"(missing)");
            // Each key holds its old value or one that this round's writer wrote.
            const std::wstring mine = L"r" + std::to_wstring(rounds) + L"-";
            ASSERT_TRUE(now == previous[static_cast<std::size_t>(i)] || now.rfind(mine, 0) == 0)
                << "round " << rounds << ": " << Narrow(key) << "=" << Narrow(now);
            changed = changed || now != previous[static_cast<std::size_t>(i)];
            previous[static_cast<std::size_t>(i)] = now;
        }
        changedRounds += changed ? 1 : 0;
    }
    EXPECT_EQ(rounds, 200);
    EXPECT_GT(changedRounds, 100); // the kills did land while the writer was writing
}

TEST(Concurrency, WriteBeyondFileSizeLimitFailsAndKeepsOldFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "RLIMIT_FSIZE is POSIX";
    IniFile ini;
    ini.Set("[s]\nk=old\n");
    const ChildResult result = RunChild(
        kProbe, {L"write", ini.path(), L"s", L"k", std::wstring(100000, L'x'), L"4096"});
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(ini.Bytes(), "[s]\nk=old\n");
    // A write within the limit still works in the same conditions.
    const ChildResult small =
        RunChild(kProbe, {L"write", ini.path(), L"s", L"k", L"new", L"4096"});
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
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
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
