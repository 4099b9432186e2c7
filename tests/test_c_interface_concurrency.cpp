// The C interface under concurrency: threads that share one handle, each with its own last
// error, and another process (through the UTF-8 C++ layer) writing the same file as this one:
// every write is there at the end. Run under ThreadSanitizer as well (the linux-tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/tarvo.h"
#include "tests/support/CInterface.h"
#include "tests/support/IniFiles.h"

namespace tarvo_test {
namespace {

TEST(CInterfaceConcurrency, ThreadsShareOneHandleAndKeepTheirOwnLastError) {
    constexpr int kThreads = 4;
    constexpr int kKeys = 20;
    IniFile ini;
    const SettingsHandle settings = OpenSettings(ini.path());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string section = "T" + std::to_string(t);
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "k" + std::to_string(k);
                if (tarvo_set_int(settings.get(), section.c_str(), key.c_str(), k) != TARVO_OK)
                    ++failures;
                // A failure of this thread's own, whose message no other thread's call replaces.
                std::int32_t value = 0;
                if (tarvo_get_int(settings.get(), section.c_str(), "none", 0, &value) !=
                        TARVO_ABSENT ||
                    std::string(tarvo_last_error()).find("[" + section + "]") == std::string::npos)
                    ++failures;
                if (tarvo_get_int(settings.get(), section.c_str(), key.c_str(), -1, &value) !=
                        TARVO_OK ||
                    value != k || tarvo_last_error()[0] != '\0')
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        std::size_t count = 0;
        EXPECT_EQ(tarvo_keys(settings.get(), ("T" + std::to_string(t)).c_str(), nullptr, 0, nullptr,
                             &count),
                  TARVO_BUFFER_TOO_SMALL);
        std::vector<char> names(1024);
        ASSERT_EQ(tarvo_keys(settings.get(), ("T" + std::to_string(t)).c_str(), names.data(),
                             names.size(), nullptr, &count),
                  TARVO_OK);
        EXPECT_EQ(count, static_cast<std::size_t>(kKeys));
    }
}

TEST(CInterfaceConcurrency, AnotherProcessWritingTheSameFileLosesNothing) {
    constexpr int kKeys = 60;
    IniFile ini;
    const SettingsHandle settings = OpenSettings(ini.path());
    ChildProcess child(SiblingProgram("probe_settings_writer"),
                       {ini.path(), L"Shared", L"child", std::to_wstring(kKeys)});
    ASSERT_TRUE(child.started());
    int failedWrites = 0;
    for (int k = 0; k < kKeys; ++k) {
        const std::string key = "parent-" + std::to_string(k);
        if (tarvo_set_int(settings.get(), "Shared", key.c_str(), k) != TARVO_OK)
            ++failedWrites;
    }
    const ChildResult result = child.wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(failedWrites, 0);
    for (const char* prefix : {"parent", "child"}) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = std::string(prefix) + "-" + std::to_string(k);
            std::int32_t value = -1;
            EXPECT_EQ(tarvo_get_int(settings.get(), "Shared", key.c_str(), -1, &value), TARVO_OK)
                << key;
            EXPECT_EQ(value, k) << key;
        }
    }
}

} // namespace
} // namespace tarvo_test
