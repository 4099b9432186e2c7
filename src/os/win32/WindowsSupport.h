// Windows: the one header that includes <windows.h>, with the handle wrappers of the OS layer
// and the one place where the system's error codes meet the layer's: codes of GetLastError
// become IoError, the reasons of LastError become codes, and the codes that mean "another
// program holds the file" decide the sharing retries (os/SharingRetry.h).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

#include "os/Files.h"
#include "os/LastError.h"
#include "os/SharingRetry.h"

namespace TarvoSDK {
namespace os {
namespace win32 {

// ---- Error codes --------------------------------------------------------------------------

inline IoError IoErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return IoError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return IoError::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return IoError::SharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return IoError::NoSpace;
    case ERROR_FILE_TOO_LARGE:
        return IoError::TooLarge;
    case ERROR_DIRECTORY:
        return IoError::NotRegular;
    default:
        return IoError::Other;
    }
}

// The code of the Windows error that each reason is named after.
inline DWORD CodeOf(LastError error) {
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

// Errors that a moment's wait may cure: another program holds the file. A rename over a file
// that is open without delete sharing fails with "access denied", so for renames (and the
// deletion of a temporary file) that counts as well; for opening a file it means permissions.
inline bool IsTransient(DWORD error, bool accessDeniedToo) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (accessDeniedToo && error == ERROR_ACCESS_DENIED);
}

// `attempt` (a system call that returns whether it succeeded and leaves GetLastError) tried
// again by `policy` (os/SharingRetry.h) while it fails for a transient reason. False with the
// last attempt's error in GetLastError when it never succeeded.
template <typename Policy, typename Attempt>
bool RetryingWith(Policy policy, Attempt attempt, bool accessDeniedToo) {
    DWORD error = ERROR_SUCCESS;
    const IoError result = policy([&] {
        if (attempt())
            return IoError::None;
        error = ::GetLastError();
        return IsTransient(error, accessDeniedToo) ? IoError::SharingViolation : IoError::Other;
    });
    if (result == IoError::None)
        return true;
    ::SetLastError(error);
    return false;
}

// Scanners and indexers hold files for a moment: an operation refused for sharing is tried
// again a bounded number of times, with a growing pause.
template <typename Attempt> bool RetryingSharing(Attempt attempt, bool accessDeniedToo = false) {
    return RetryingWith([](auto tryOnce) { return RetryWhileShared(tryOnce); }, attempt,
                        accessDeniedToo);
}

// A rename over a file that readers hold open, tried again often for about half a second.
template <typename Attempt> bool RetryingRename(Attempt attempt) {
    return RetryingWith([](auto tryOnce) { return RetryRenameWhileHeld(tryOnce); }, attempt, true);
}

// ---- Handles ------------------------------------------------------------------------------

// Owns a kernel handle; closes it on destruction. Null and INVALID_HANDLE_VALUE mean "none".
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// Frees a block from LocalAlloc (CommandLineToArgvW, FormatMessageW) on destruction.
class ScopedLocalFree {
public:
    explicit ScopedLocalFree(void* block) : block_(block) {}
    ~ScopedLocalFree() {
        if (block_)
            ::LocalFree(block_);
    }
    ScopedLocalFree(const ScopedLocalFree&) = delete;
    ScopedLocalFree& operator=(const ScopedLocalFree&) = delete;

private:
    void* block_;
};

// The file index of an open file or folder, which with the volume makes its identity.
// GetFileInformationByHandle would give it too, with the volume's serial number, which costs a
// query of the volume each time (most of a millisecond under Wine).
inline bool FileIndexOf(HANDLE handle, std::uint64_t& index) {
    struct InternalInformation {
        LARGE_INTEGER IndexNumber;
    };
    struct StatusBlock {
        union {
            LONG Status;
            PVOID Pointer;
        };
        ULONG_PTR Information;
    };
    using Query = LONG(WINAPI*)(HANDLE, StatusBlock*, PVOID, ULONG, int);
    constexpr int kFileInternalInformation = 6;
    static const Query query = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<Query>(reinterpret_cast<void*>(
                           ::GetProcAddress(ntdll, "NtQueryInformationFile")))
                     : nullptr;
    }();
    InternalInformation info{};
    StatusBlock block{};
    if (!query || query(handle, &block, &info, sizeof info, kFileInternalInformation) < 0)
        return false;
    index = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
    return true;
}

// Calls `fill(buffer, size)` with growing buffers until the text fits; `fill` returns the
// characters written, or a value >= size when the buffer was too small, or 0 on failure.
template <typename Fill> std::wstring ReadGrowing(Fill fill, DWORD initial = 260) {
    std::wstring buffer(initial, L'\0');
    for (int round = 0; round < 16; ++round) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = fill(&buffer[0], size);
        if (n == 0)
            return {};
        if (n < size) {
            buffer.resize(n);
            return buffer;
        }
        buffer.assign(static_cast<std::size_t>(size) * 2 > n ? static_cast<std::size_t>(size) * 2
                                                             : static_cast<std::size_t>(n) + 1,
                      L'\0');
    }
    return {};
}

} // namespace win32
} // namespace os
} // namespace TarvoSDK
