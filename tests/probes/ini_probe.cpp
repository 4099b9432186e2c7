// A child process for the INI engine and file mutex tests. The first argument names the job:
//
//   write-keys FILE PREFIX THREADS COUNT [FOLDER [USER GROUP]]
//                                          THREADS threads each write COUNT distinct keys,
//                                          from the working folder FOLDER ("-": this one),
//                                          as USER of GROUP (POSIX, as root)
//   rewrite-loop FILE KEYS MARKER TAG      rewrites keys k0..k(KEYS-1) with values that start
//                                          with "rTAG-" until killed; MARKER is created after
//                                          the first write
//   write FILE SECTION KEY VALUE [LIMIT [USER]]
//                                          one write, after limiting the file size to LIMIT
//                                          bytes (0: none) and becoming USER (POSIX, as root)
//   hold-mutex PATH MARKER MILLISECONDS    holds the file mutex of PATH; MARKER exists while
//                                          it is held (a negative time holds it forever)
//   read-limited MEGABYTES FILE SECTION KEY SIZE
//                                          one read with token support on and rules for FILE,
//                                          after limiting the address space to what the probe
//                                          has plus MEGABYTES (where the platform allows it);
//                                          SIZE 0 reads into a character buffer, else into a
//                                          fixed buffer of SIZE cells; "-" is a null section
//                                          or key
//   write-limited MEGABYTES FILE SECTION KEY VALUE
//                                          one write under the same limit
//   hold-open FILE MARKER                  keeps FILE open as another program may, sharing
//                                          reading and writing but not deletion (Windows),
//                                          until killed; MARKER is created once it is open
//
// The exit code is 0 on success; write prints the engine's result, the limited jobs print
// "limited=0|1", then "result=N" and (reads) "text=" with the text, each NUL as '|'.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/FileMutex.h"
#include "tarvoutil/Profile.h"
#include "tests/support/Platform.h"

namespace {

using TarvoSDK::Util::WritePrivateProfileStringW;

int writeKeys(const std::wstring& file, const std::wstring& prefix, int threads, int count) {
    std::vector<std::thread> workers;
    std::vector<int> failures(static_cast<std::size_t>(threads), 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < count; ++i) {
                const std::wstring key =
                    prefix + L"-" + std::to_wstring(t) + L"-" + std::to_wstring(i);
                const std::wstring value = L"v" + std::to_wstring(i);
                if (WritePrivateProfileStringW(L"s", key.c_str(), value.c_str(), file.c_str()) != 1)
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    int failed = 0;
    for (int t = 0; t < threads; ++t) {
        workers[static_cast<std::size_t>(t)].join();
        failed += failures[static_cast<std::size_t>(t)];
    }
    std::printf("%d failed\n", failed);
    return failed == 0 ? 0 : 1;
}

int writeKeysFrom(const std::vector<std::wstring>& args) {
    if (args.size() >= 8 &&
        !tarvo_test::platform::BecomeUser(static_cast<std::uint32_t>(std::stoul(args[6])),
                                          static_cast<std::uint32_t>(std::stoul(args[7]))))
        return 4;
    if (args.size() >= 6 && args[5] != L"-") {
        std::error_code error;
        std::filesystem::current_path(std::filesystem::path(args[5]), error);
        if (error)
            return 3;
    }
    return writeKeys(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
}

int rewriteLoop(const std::wstring& file, int keys, const std::wstring& marker,
                const std::wstring& tag) {
    bool marked = false;
    for (long round = 0;; ++round) {
        for (int i = 0; i < keys; ++i) {
            const std::wstring key = L"k" + std::to_wstring(i);
            const std::wstring value = L"r" + tag + L"-" + std::to_wstring(round) + L"-" +
                                       std::wstring(static_cast<std::size_t>(round % 7) * 10, L'x');
            WritePrivateProfileStringW(L"s", key.c_str(), value.c_str(), file.c_str());
            if (!marked) {
                std::ofstream(TarvoSDK::text::WideToUtf8(marker)) << "started";
                marked = true;
            }
            // Inserts and deletes move every later byte of the file.
            WritePrivateProfileStringW(L"a", L"extra", (round + i) % 2 ? L"1" : nullptr,
                                       file.c_str());
        }
    }
}

int writeOnce(const std::vector<std::wstring>& args) {
    if (args.size() >= 6 && args[5] != L"0" &&
        !tarvo_test::platform::LimitFileSize(std::stoull(args[5])))
        return 3;
    if (args.size() >= 7 &&
        !tarvo_test::platform::BecomeUser(static_cast<std::uint32_t>(std::stoul(args[6]))))
        return 4;
    const int result = WritePrivateProfileStringW(args[2].c_str(), args[3].c_str(), args[4].c_str(),
                                                  args[1].c_str());
    std::printf("%d\n", result);
    return 0;
}

int holdMutex(const std::wstring& path, const std::wstring& marker, long milliseconds) {
    TarvoSDK::Util::FileMutexObject mutex(path.c_str(),
                                          TarvoSDK::Util::FileMutexObject::kWaitForever);
    if (!mutex.IsLocked())
        return 2;
    const std::string markerPath = TarvoSDK::text::WideToUtf8(marker);
    std::ofstream(markerPath) << "held";
    if (milliseconds < 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    std::remove(markerPath.c_str());
    return 0;
}

const wchar_t* nullable(const std::wstring& argument) {
    return argument == L"-" ? nullptr : argument.c_str();
}

bool limitMemory(const std::wstring& megabytes) {
    const bool limited =
        tarvo_test::platform::LimitAddressSpace(std::stoull(megabytes) * 1024 * 1024);
    std::printf("limited=%d\n", limited ? 1 : 0);
    return limited;
}

int readLimited(const std::vector<std::wstring>& args) {
    const std::wstring& file = args[2];
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    TarvoSDK::Util::IniRuleSetMapper::Instance().RegisterTarvoIniRules(file, file + L".root",
                                                                       L"%TARVO_PROBE_ROOT%");
    const unsigned long size = std::stoul(args[5]);
    std::vector<wchar_t> cells(size + 1, L'\0');
    TarvoSDK::Array<wchar_t> buffer(8);
    limitMemory(args[1]);
    TarvoSDK::ULong result = 0;
    if (size == 0)
        result = TarvoSDK::Util::GetPrivateProfileStringW(nullable(args[3]), nullable(args[4]),
                                                          L"(default)", buffer, file.c_str());
    else
        result = TarvoSDK::Util::GetPrivateProfileStringW(
            nullable(args[3]), nullable(args[4]), L"(default)", cells.data(),
            static_cast<TarvoSDK::ULong>(size), file.c_str());
    const wchar_t* text = size == 0 ? buffer.Data() : cells.data();
    std::wstring shown(text ? text : L"", text ? result : 0);
    for (wchar_t& c : shown) {
        if (c == L'\0')
            c = L'|';
    }
    std::printf("result=%lu\ntext=%s\n", static_cast<unsigned long>(result),
                TarvoSDK::text::WideToUtf8(shown).c_str());
    return 0;
}

int writeLimited(const std::vector<std::wstring>& args) {
    limitMemory(args[1]);
    const int result = WritePrivateProfileStringW(nullable(args[3]), nullable(args[4]),
                                                  nullable(args[5]), args[2].c_str());
    std::printf("result=%d\n", result);
    return 0;
}

int holdOpen(const std::wstring& file, const std::wstring& marker) {
    const auto held = tarvo_test::platform::HoldOpen(file, /*readOnlySharing=*/false);
    if (!held)
        return 2;
    std::ofstream(TarvoSDK::text::WideToUtf8(marker)) << "open";
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main() {
    auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() < 2)
        return 2;
    std::vector<std::wstring> args(arguments->begin() + 1, arguments->end());
    const std::wstring& job = args[0];
    if (job == L"write-keys" && (args.size() == 5 || args.size() == 6 || args.size() == 8))
        return writeKeysFrom(args);
    if (job == L"rewrite-loop" && args.size() == 5)
        return rewriteLoop(args[1], std::stoi(args[2]), args[3], args[4]);
    if (job == L"write" && args.size() >= 5)
        return writeOnce(args);
    if (job == L"read-limited" && args.size() == 6)
        return readLimited(args);
    if (job == L"write-limited" && args.size() == 6)
        return writeLimited(args);
    if (job == L"hold-mutex" && args.size() == 4)
        return holdMutex(args[1], args[2], std::stol(args[3]));
    if (job == L"hold-open" && args.size() == 3)
        return holdOpen(args[1], args[2]);
    return 2;
}
