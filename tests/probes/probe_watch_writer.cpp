// Helper process of the watch tests and benchmarks: one writer of a shared file.
// Arguments: FILE SLOT COUNT. For i = 1 ... COUNT it writes, in sections of its own,
//   [wSLOT] count = i                 every time
//   [wSLOT] extra = i                 deleted instead when i is a multiple of 5
//   [tSLOT] k = i                     the whole section deleted instead when i is a multiple
//                                     of 10
// so that every value a watcher sees of a key only ever grows. Exits with 0 when every write
// succeeded.
#include <cstdio>
#include <string>

#include "os/System.h"
#include "tarvoutil/Profile.h"

int main() {
    const auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() != 4) {
        std::fprintf(stderr, "usage: probe_watch_writer FILE SLOT COUNT\n");
        return 2;
    }
    const std::wstring& file = (*arguments)[1];
    const std::wstring counts = L"w" + (*arguments)[2];
    const std::wstring churn = L"t" + (*arguments)[2];
    const int count = std::stoi((*arguments)[3]);
    const auto write = [&](const std::wstring& section, const wchar_t* key, const wchar_t* value) {
        return TarvoSDK::Util::WritePrivateProfileStringW(section.c_str(), key, value,
                                                          file.c_str()) == 1;
    };
    for (int i = 1; i <= count; ++i) {
        const std::wstring value = std::to_wstring(i);
        const bool done =
            write(counts, L"count", value.c_str()) &&
            write(counts, L"extra", i % 5 == 0 ? nullptr : value.c_str()) &&
            (i % 10 == 0 ? write(churn, nullptr, nullptr) : write(churn, L"k", value.c_str()));
        if (!done) {
            std::fprintf(stderr, "probe_watch_writer: write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}
