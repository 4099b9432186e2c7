// A child process for the tests of batches and updates. The first argument names the job:
//
//   increment FILE COUNT update|plain      adds 1 to [c] n of FILE COUNT times: through an
//                                          update (read and write under the writer lock), or
//                                          through a read and a write of their own
//   batch-loop FILE KEYS MARKER TAG        writes batches until killed: round r puts
//                                          k0..k(KEYS-1) of [s] = "TAG-r" and, in odd rounds,
//                                          [extra] x = "TAG-r" (even rounds delete [extra]);
//                                          MARKER is created after the first batch
//
// The exit code is 0 on success; increment prints "failed=N" (writes that returned 0).
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/ProfileBatch.h"
#include "tests/support/Platform.h"

namespace {

using TarvoSDK::Util::GetPrivateProfileStringW;
using TarvoSDK::Util::WritePrivateProfileStringW;

// Reads [c] n and writes it back plus one; 0 when the write fails.
int addOne(const wchar_t* file) {
    wchar_t text[32];
    GetPrivateProfileStringW(L"c", L"n", L"0", text, 32, file);
    const long next = std::wcstol(text, nullptr, 10) + 1;
    return WritePrivateProfileStringW(L"c", L"n", std::to_wstring(next).c_str(), file);
}

int increment(const std::wstring& file, int count, bool update) {
    struct Context {
        const wchar_t* file;
    } context{file.c_str()};
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const int written =
            update ? TarvoSDK::Util::UpdatePrivateProfile(
                         file.c_str(),
                         [](void* c) { return addOne(static_cast<Context*>(c)->file); }, &context)
                   : addOne(file.c_str());
        if (written == 0)
            ++failed;
    }
    std::printf("failed=%d\n", failed);
    return 0;
}

int batchLoop(const std::wstring& file, int keys, const std::wstring& marker,
              const std::wstring& tag) {
    for (long round = 0;; ++round) {
        const std::wstring value = tag + L"-" + std::to_wstring(round);
        TarvoSDK::Util::ProfileChanges changes;
        for (int i = 0; i < keys; ++i)
            changes.Add(L"s", (L"k" + std::to_wstring(i)).c_str(), value.c_str());
        if (round % 2 == 1)
            changes.Add(L"extra", L"x", value.c_str());
        else
            changes.Add(L"extra", nullptr, nullptr);
        if (TarvoSDK::Util::WritePrivateProfileChanges(changes, file.c_str()) == 0)
            return 1;
        if (round == 0)
            std::ofstream(TarvoSDK::text::WideToUtf8(marker)) << "started";
    }
}

} // namespace

int main() {
    tarvo_test::platform::SuppressErrorDialogs();
    auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() < 2)
        return 2;
    std::vector<std::wstring> args(arguments->begin() + 1, arguments->end());
    const std::wstring& job = args[0];
    if (job == L"increment" && args.size() == 4)
        return increment(args[1], std::stoi(args[2]), args[3] == L"update");
    if (job == L"batch-loop" && args.size() == 5)
        return batchLoop(args[1], std::stoi(args[2]), args[3], args[4]);
    return 2;
}
