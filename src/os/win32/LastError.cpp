// Windows: the thread's last error of the profile functions.
#include "os/LastError.h"

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

DWORD codeOf(LastError error) {
    switch (error) {
    case LastError::FileNotFound:
        return ERROR_FILE_NOT_FOUND;
    case LastError::PathNotFound:
        return ERROR_PATH_NOT_FOUND;
    case LastError::AccessDenied:
        return ERROR_ACCESS_DENIED;
    case LastError::WriteFault:
        return ERROR_WRITE_FAULT;
    case LastError::ReadFault:
        return ERROR_READ_FAULT;
    case LastError::SharingViolation:
        return ERROR_SHARING_VIOLATION;
    case LastError::InvalidParameter:
        return ERROR_INVALID_PARAMETER;
    case LastError::DiskFull:
        return ERROR_DISK_FULL;
    case LastError::FileTooLarge:
        return ERROR_FILE_TOO_LARGE;
    case LastError::NoUnicodeTranslation:
        return ERROR_NO_UNICODE_TRANSLATION;
    case LastError::Timeout:
        return ERROR_TIMEOUT;
    }
    return ERROR_GEN_FAILURE;
}

} // namespace

LastErrorScope::LastErrorScope() : saved_(::GetLastError()) {}

LastErrorScope::~LastErrorScope() {
    ::SetLastError(failed_ ? codeOf(error_) : saved_);
}

void LastErrorScope::Report(LastError error) {
    failed_ = true;
    error_ = error;
}

void LastErrorScope::ReportMissingFile(const std::wstring& path) {
    // The status query that found the file missing knew which part was missing; ask again.
    const bool folderMissing = ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                               ::GetLastError() == ERROR_PATH_NOT_FOUND;
    Report(folderMissing ? LastError::PathNotFound : LastError::FileNotFound);
}

} // namespace os
} // namespace TarvoSDK
