// Windows: benchmark baselines.
#include "bench/support/BenchPlatform.h"

#include "os/win32/WindowsSupport.h"

namespace tarvo_bench {

StatCall::StatCall(const std::wstring& path) : wide_(path) {}

bool StatCall::operator()() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(wide_.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool SystemProfileAvailable() { return true; }

unsigned long SystemGetString(const wchar_t* section, const wchar_t* key, const wchar_t* dflt,
                              wchar_t* buffer, unsigned long size, const wchar_t* file) {
    return ::GetPrivateProfileStringW(section, key, dflt, buffer, size, file);
}

int SystemWriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      const wchar_t* file) {
    return ::WritePrivateProfileStringW(section, key, value, file);
}

} // namespace tarvo_bench
