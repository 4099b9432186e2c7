// POSIX: benchmark baselines.
#include "bench/support/BenchPlatform.h"

#include <sys/stat.h>

#include "rules/Utf.h"

namespace tarvo_bench {

StatCall::StatCall(const std::wstring& path)
    : wide_(path), native_(TarvoSDK::text::WideToUtf8(path)) {}

bool StatCall::operator()() const {
    struct stat info {};
    return ::stat(native_.c_str(), &info) == 0;
}

bool SystemProfileAvailable() { return false; }
unsigned long SystemGetString(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*,
                              unsigned long, const wchar_t*) {
    return 0;
}
int SystemWriteString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }

} // namespace tarvo_bench
