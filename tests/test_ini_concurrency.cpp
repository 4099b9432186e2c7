// Concurrent and interrupted writers of one INI file: no update is lost, and a writer killed at
// any moment leaves the old file or the new one, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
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

int ExpectAllKeys(const std::wstring& file, const std::wstring& prefix, int count) {
    int missing = 0;
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < count; ++i) {
            const std::wstring key = prefix + L"-" + std::to_wstring(t) + L"-" + std::to_wstring(i);
            if (Value(file, L"s", key.c_str()) != L"v" + std::to_wstring(i))
                ++missing;
        }
    }
    return missing;
}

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
    std::vector<EnvChange> env;
    if (platform::RunningAsRoot()) {
        // Permissions do not stop root: write as an unprivileged user, with a folder of its own
        // for its locks.
        constexpr std::uint32_t kNobody = 65534;
        const fs::path runtime = ini.dir().path() / "runtime";
        fs::create_directory(runtime);
        ASSERT_TRUE(platform::ChangeOwner(runtime.string(), kNobody));
        ASSERT_TRUE(platform::ChangeOwner(file.string(), kNobody));
        args.push_back(std::to_wstring(kNobody));
        env.emplace_back(L"XDG_RUNTIME_DIR", runtime.wstring());
    }
    const ChildResult result = RunChild(kProbe, args, env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
    // The same writer succeeds once the folder may be written.
    fs::permissions(folder, fs::perms::all);
    const ChildResult control = RunChild(kProbe, args, env);
    EXPECT_EQ(control.out, "1\n") << control.err;
    EXPECT_EQ(ReadBytes(file), "[s]\nk=new\n");
}
