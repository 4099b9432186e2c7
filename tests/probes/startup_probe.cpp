// A child process for the start-up tests. It calls getCfgMgr() (or the validation alone) as
// STARTUP_PROBE_MODE asks and prints what the tests check, one "name=value" line each (UTF-8).
// Its own command line is what the start-up reads, so the probe takes no arguments of its own.
//
// Modes: once (default), twice, oom, threads, validate.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/HostTesting.h"
#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tarvoutil/RegistryTesting.h"

namespace {

namespace fs = std::filesystem;
namespace os = TarvoSDK::os;
namespace MemoryTesting = TarvoSDK::Util::MemoryTesting;

// Reaches the manager's protected static that computes the default INI directory.
struct DefaultDirectory : ConfigManager {
    using ConfigManager::calculateINIFilePath;
};

const wchar_t* const kWatchedVariables[] = {L"ZEVR_TARVO_MAJOR_VERSION",
                                            L"ZEVR_TARVO_MINOR_VERSION", L"ZEVR_TARVO_ROOT"};

void print(const std::string& name, const std::wstring& value) {
    std::cout << name << '=' << TarvoSDK::text::WideToUtf8(value) << '\n';
}

void print(const std::string& name, std::uint64_t value) {
    std::cout << name << '=' << value << '\n';
}

std::wstring environmentText(const wchar_t* name) {
    const auto value = os::Real().GetEnvironmentValue(name);
    return value ? *value : std::wstring(L"<unset>");
}

std::wstring defaultDirectory() {
    WStr directory;
    DefaultDirectory::calculateINIFilePath(directory);
    return std::wstring(directory.data());
}

std::wstring defaultIniPath() {
    return defaultDirectory() + UtilityInterface::GetProductName().data() + L".ini";
}

std::uint64_t profileQueries() {
    return TarvoSDK::Util::HostTesting::GetModeQueryCounts().profileDirectories;
}

// What the start-up left behind, each line's name starting with `prefix`.
void printState(const std::string& prefix, ConfigManager& manager) {
    print(prefix + "ini", manager.getIniFile());
    print(prefix + "major", environmentText(kWatchedVariables[0]));
    print(prefix + "minor", environmentText(kWatchedVariables[1]));
    print(prefix + "root", environmentText(kWatchedVariables[2]));
    print(prefix + "expansion",
          TarvoSDK::Util::EnvironmentExpansionSettings::Instance().IsExpansionEnabled() ? 1u : 0u);
    TarvoSDK::Util::IniRuleSetMapper::Rule rule;
    if (TarvoSDK::Util::IniRuleSetMapper::Instance().FindRule(manager.getIniFile(), rule)) {
        print(prefix + "rule_root", rule.rootFolder);
        print(prefix + "rule_token", rule.token);
    } else {
        print(prefix + "rule_root", L"<none>");
    }
}

void printCommon() {
    const std::wstring library = os::Real().ModulePathOf(reinterpret_cast<const void*>(&getCfgMgr));
    print("libdir", fs::path(library).parent_path().wstring());
    print("defaultdir", defaultDirectory());
    print("profile_queries", profileQueries());
}

void writeForeignIni(const std::wstring& path) {
    std::ofstream out{fs::path(path), std::ios::binary | std::ios::trunc};
    out << "[Directories]\r\nInstallPath="
        << "another-installation-folder"
        << "\r\n";
}

int runOnce() {
    const std::uint64_t queriesBefore = profileQueries();
    ConfigManager& manager = getCfgMgr();
    print("block_profile_queries", profileQueries() - queriesBefore);
    printState("", manager);
    printCommon();
    return 0;
}

// A second call must return the same manager and redo nothing: the probe undoes what the first
// call did, then checks that the second call leaves it undone.
int runTwice() {
    ConfigManager& first = getCfgMgr();
    printState("first_", first);
    first.setIniFile(L"changed-by-probe");
    for (const wchar_t* name : kWatchedVariables)
        os::Real().SetEnvironmentValue(name, L"changed-by-probe");
    auto& expansion = TarvoSDK::Util::EnvironmentExpansionSettings::Instance();
    expansion.EnableExpansion(!expansion.IsExpansionEnabled());
    TarvoSDK::Util::RegistryTesting::ClearIniRules();
    const std::wstring iniPath = defaultIniPath();
    writeForeignIni(iniPath);
    const std::uint64_t queriesBefore = profileQueries();

    ConfigManager& second = getCfgMgr();
    print("same", &first == &second ? 1u : 0u);
    print("second_profile_queries", profileQueries() - queriesBefore);
    print("second_ini_still_present", UtilFileExists(iniPath.c_str(), true) ? 1u : 0u);
    printState("", second);
    printCommon();
    return 0;
}

// Makes every allocation of the platform heap fail in turn, first during the construction of
// the manager and then inside the start-up block, until a call gets through. Every failed call
// must leave the start-up pending, and the call that succeeds must have run the whole block
// from its first step (the version variables are reset to "stale" before each attempt).
int runOutOfMemory() {
    const std::uint64_t kMaxAttempts = 100000;
    std::uint64_t failuresBeforeVersions = 0;
    std::uint64_t failuresAfterVersions = 0;
    ConfigManager* manager = nullptr;
    std::uint64_t attempt = 0;
    for (; attempt < kMaxAttempts && !manager; ++attempt) {
        os::Real().SetEnvironmentValue(kWatchedVariables[0], L"stale");
        os::Real().SetEnvironmentValue(kWatchedVariables[1], L"stale");
        MemoryTesting::Reset();
        MemoryTesting::FailAllocations(attempt, 1);
        try {
            ConfigManager& result = getCfgMgr();
            if (MemoryTesting::OutOfMemoryReports() != 0) {
                // A failed allocation was swallowed on the way: the block counted as done.
                MemoryTesting::Reset();
                print("swallowed_failure_at", attempt);
                return 1;
            }
            manager = &result;
        } catch (const std::bad_alloc&) {
            MemoryTesting::Reset();
            if (environmentText(kWatchedVariables[0]) == L"2025")
                ++failuresAfterVersions;
            else
                ++failuresBeforeVersions;
        }
    }
    MemoryTesting::Reset();
    if (!manager) {
        print("gave_up_after", attempt);
        return 1;
    }
    print("failures_before_versions", failuresBeforeVersions);
    print("failures_after_versions", failuresAfterVersions);
    printState("", *manager);

    // Once the block is done, a call needs no storage at all.
    MemoryTesting::FailAllocations(0, UINT64_MAX);
    bool laterCallThrew = false;
    try {
        laterCallThrew = &getCfgMgr() != manager;
    } catch (const std::bad_alloc&) {
        laterCallThrew = true;
    }
    MemoryTesting::Reset();
    print("later_call_ok", laterCallThrew ? 0u : 1u);
    printCommon();
    return 0;
}

// Many threads make the first call at the same moment: all get one manager, none returns
// before the block has finished, and the block runs once (the mode queries it makes are
// counted and compared by the test with a single-threaded run).
int runThreads() {
    constexpr int kThreads = 8;
    const std::wstring iniPath = defaultIniPath();
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<ConfigManager*> managers(kThreads, nullptr);
    std::vector<int> sawMovedFile(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            managers[static_cast<std::size_t>(i)] = &getCfgMgr();
            sawMovedFile[static_cast<std::size_t>(i)] =
                UtilFileExists(iniPath.c_str(), true) ? 0 : 1;
        });
    }
    while (ready.load() < kThreads)
        std::this_thread::yield();
    // The default INI path above was computed with the same mode queries as the block makes;
    // leave them out of the count.
    const std::uint64_t queriesBefore = profileQueries();
    go.store(true);
    for (auto& thread : threads)
        thread.join();
    bool same = true;
    bool allSawMovedFile = true;
    for (int i = 0; i < kThreads; ++i) {
        same = same && managers[static_cast<std::size_t>(i)] == managers[0];
        allSawMovedFile = allSawMovedFile && sawMovedFile[static_cast<std::size_t>(i)] == 1;
    }
    print("threads_same", same ? 1u : 0u);
    print("threads_saw_moved_file", allSawMovedFile ? 1u : 0u);
    print("block_profile_queries", profileQueries() - queriesBefore);
    printState("", *managers[0]);
    printCommon();
    return 0;
}

int runValidate() {
    ConfigManager::validateAndFixINIFile();
    print("validated", 1u);
    return 0;
}

} // namespace

int main() {
    const auto mode = os::Real().GetEnvironmentValue(L"STARTUP_PROBE_MODE");
    const std::wstring name = mode ? *mode : L"once";
    if (name == L"once")
        return runOnce();
    if (name == L"twice")
        return runTwice();
    if (name == L"oom")
        return runOutOfMemory();
    if (name == L"threads")
        return runThreads();
    if (name == L"validate")
        return runValidate();
    std::cerr << "unknown STARTUP_PROBE_MODE\n";
    return 2;
}
