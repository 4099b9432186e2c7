// The calling thread's last error, through which the profile functions tell why they failed.
#pragma once

#include <cstdint>
#include <string>

namespace TarvoSDK {
namespace os {

// Reasons of a failure, each named after the Windows error that reports it.
enum class LastError : std::uint8_t {
    FileNotFound,         // ERROR_FILE_NOT_FOUND (2)
    PathNotFound,         // ERROR_PATH_NOT_FOUND (3)
    AccessDenied,         // ERROR_ACCESS_DENIED (5)
    WriteFault,           // ERROR_WRITE_FAULT (29)
    ReadFault,            // ERROR_READ_FAULT (30)
    SharingViolation,     // ERROR_SHARING_VIOLATION (32)
    InvalidParameter,     // ERROR_INVALID_PARAMETER (87)
    DiskFull,             // ERROR_DISK_FULL (112)
    FileTooLarge,         // ERROR_FILE_TOO_LARGE (223)
    NoUnicodeTranslation, // ERROR_NO_UNICODE_TRANSLATION (1113)
    Timeout,              // ERROR_TIMEOUT (1460)
};

// While it lives, one call of a profile function runs: the system calls inside it may change
// the thread's last error, so at its end the error is put back as the caller left it, or, when
// the call failed, set to the reason reported, through the system in use (System.h). Windows:
// GetLastError and SetLastError. POSIX: errno is put back as it was, and reasons are not
// reported (there is no last error to set).
class LastErrorScope {
public:
    LastErrorScope();
    ~LastErrorScope();
    LastErrorScope(const LastErrorScope&) = delete;
    LastErrorScope& operator=(const LastErrorScope&) = delete;

    void Report(LastError error);
    // A file that was not found: PathNotFound when a folder on its path is missing as well,
    // else FileNotFound, as the system's functions tell the two apart (Windows looks once more).
    void ReportMissingFile(const std::wstring& path);

private:
    std::uint32_t saved_ = 0;
    bool failed_ = false;
    LastError error_ = LastError::FileNotFound;
};

} // namespace os
} // namespace TarvoSDK
