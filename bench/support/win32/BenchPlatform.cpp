// Windows: benchmark baselines.
#include "bench/support/BenchPlatform.h"

#include <memory>

#include "os/win32/WindowsSupport.h"

namespace tarvo_bench {

// Makes the plain Windows calls that serve as baselines: one attribute query, a whole-file read,
// and a write, flush and rename through a temporary file, plus pass-through calls to the system's
// profile functions. The file functions share no state, and each closes its own handle before it
// returns. A failed system call in them is reported as false or -1.
StatCall::StatCall(const std::wstring& path) : wide_(path) {}

bool StatCall::operator()() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(wide_.c_str(), GetFileExInfoStandard, &data) != 0;
}

long long ReadFileBytes(const std::wstring& path) {
    const TarvoSDK::os::win32::ScopedHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !::GetFileSizeEx(file.get(), &size))
        return -1;
    const auto total = static_cast<std::size_t>(size.QuadPart);
    const std::unique_ptr<char[]> bytes(new char[total]); // uninitialised: ReadFile fills it
    std::size_t used = 0;
    while (used < total) {
        DWORD n = 0;
        const std::size_t left = total - used;
        // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a 2.5 GiB file takes at
        // least three calls. Success with 0 bytes means that the file ended early.
        if (!::ReadFile(file.get(), bytes.get() + used,
                        left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30), &n, nullptr) ||
            n == 0)
            return -1;
        used += n;
    }
    return static_cast<long long>(used);
}

bool ReplaceDurably(const std::wstring& path, const std::string& bytes) {
    const std::wstring temporary = path + L".floor-tmp";
    // CREATE_NEW refuses an existing temporary file, which is then left alone.
    TarvoSDK::os::win32::ScopedHandle file(::CreateFileW(
        temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    DWORD written = 0;
    // One call writes everything; a size that does not fit in 32 bits is cut by the cast and then
    // fails the comparison with written.
    const bool flushed = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                     &written, nullptr) &&
                         written == bytes.size() && ::FlushFileBuffers(file.get());
    // Opened without sharing, the file must be closed before it can be moved or deleted.
    file.reset();
    if (!flushed || !::MoveFileExW(temporary.c_str(), path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

void FlushFileSystems() {}

bool SystemProfileAvailable() {
    return true;
}

unsigned long SystemGetString(const wchar_t* section, const wchar_t* key, const wchar_t* dflt,
                              wchar_t* buffer, unsigned long size, const wchar_t* file) {
    return ::GetPrivateProfileStringW(section, key, dflt, buffer, size, file);
}

int SystemWriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      const wchar_t* file) {
    return ::WritePrivateProfileStringW(section, key, value, file);
}

} // namespace tarvo_bench
