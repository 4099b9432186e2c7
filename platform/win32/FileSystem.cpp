// Windows: the INI engine's file operations.
#include "platform/os/FileSystem.h"

#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WindowsSupport.h"

#include <aclapi.h>

namespace TarvoSDK {
namespace os {
namespace {

IoError fromError(DWORD error) {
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

// Errors that a moment's wait may cure: another program holds the file. A rename over a file
// that is open without delete sharing fails with "access denied", so for renames (and the
// deletion of a temporary file) that counts as well; for opening a file it means permissions.
bool isTransient(DWORD error, bool accessDeniedToo) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (accessDeniedToo && error == ERROR_ACCESS_DENIED);
}

// Scanners and indexers hold files for a moment: an operation refused for sharing is tried
// again a bounded number of times, with a growing pause (about 0.4 s in all).
template <typename Attempt>
bool retryingSharing(Attempt attempt, bool accessDeniedToo = false) {
    DWORD pause = 2;
    for (int round = 0;; ++round) {
        if (attempt())
            return true;
        const DWORD error = ::GetLastError();
        if (round >= 8 || !isTransient(error, accessDeniedToo))
            return false;
        ::Sleep(pause);
        pause = pause < 100 ? pause * 2 : 100;
        ::SetLastError(error);
    }
}

// The rename that puts a new file in place is refused while any program has the old file open,
// even one that allows deletion (readers of this library in other processes do; those of this
// process stand aside, see ini/ReplaceGate.h). Such readers hold the file for a moment only,
// so the rename is tried again often, for about half a second (as long as other operations
// wait for a scanner), to land in a pause between them before the non-atomic rewrite in
// place is the only way left.
template <typename Attempt>
bool retryingRename(Attempt attempt) {
    const ULONGLONG deadline = ::GetTickCount64() + 500;
    for (DWORD round = 0;; ++round) {
        if (attempt())
            return true;
        const DWORD error = ::GetLastError();
        if (!isTransient(error, true) || ::GetTickCount64() >= deadline)
            return false;
        // The first rounds only give up the processor; later ones wait a millisecond.
        ::Sleep(round < 16 ? 0 : 1);
        ::SetLastError(error);
    }
}

// 100-nanosecond units since 1601 to nanoseconds since 1970.
FileTime nanoseconds(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

bool isRegular(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// 100-nanosecond units since 1601 (as a LARGE_INTEGER) to nanoseconds since 1970.
FileTime nanoseconds(const LARGE_INTEGER& time) {
    return (time.QuadPart - 116444736000000000LL) * 100;
}

// The status of an open file (with its identity).
bool statusOf(HANDLE handle, FileStatus& status) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    status = FileStatus();
    status.exists = true;
    status.regular = !standard.Directory && isRegular(basic.FileAttributes) &&
                     ::GetFileType(handle) == FILE_TYPE_DISK;
    status.hasIdentity = win32::FileIndexOf(handle, status.index);
    status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    status.modified = nanoseconds(basic.LastWriteTime);
    status.changed = nanoseconds(basic.CreationTime);
    status.attributes = basic.FileAttributes;
    return true;
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring leafOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

IoError writeAll(HANDLE handle, const void* data, std::size_t size) {
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!::WriteFile(handle, from, piece, &written, nullptr))
            return fromError(::GetLastError());
        if (written == 0)
            return IoError::Other;
        from += written;
        size -= written;
    }
    return IoError::None;
}

// Gives `temp` the access rules of `target` (best effort: a file system without access control
// lists keeps its own).
void copyAccessRules(const std::wstring& target, HANDLE temp) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (::GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    win32::ScopedLocalFree owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!dacl || !::GetSecurityDescriptorControl(descriptor, &control, &revision))
        return;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                         ? PROTECTED_DACL_SECURITY_INFORMATION
                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetSecurityInfo(temp, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
}

class WindowsTempFile final : public TempFile {
public:
    WindowsTempFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}

    ~WindowsTempFile() override {
        handle_.reset();
        if (!gone_)
            retryingSharing([&] { return ::DeleteFileW(path_.c_str()) != 0; }, true);
    }

    IoError Write(const void* data, std::size_t size) override {
        return writeAll(handle_.get(), data, size);
    }

    IoError Flush() override {
        return ::FlushFileBuffers(handle_.get()) ? IoError::None : fromError(::GetLastError());
    }

    const std::wstring& Path() const override { return path_; }

    void Close() { handle_.reset(); }
    void markGone() { gone_ = true; }

private:
    win32::ScopedHandle handle_;
    std::wstring path_;
    bool gone_ = false;
};

class WindowsFileSystem final : public FileSystem {
public:
    IoError Status(const std::wstring& path, StatusDetail detail, FileStatus& out) override {
        out = FileStatus();
        if (path.empty())
            return IoError::None;
        if (detail == StatusDetail::Full) {
            win32::ScopedHandle handle;
            retryingSharing([&] {
                handle.reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
                return handle.valid();
            });
            if (!handle.valid()) {
                const IoError error = fromError(::GetLastError());
                return error == IoError::NotFound ? IoError::None : error;
            }
            if (!statusOf(handle.get(), out))
                return fromError(::GetLastError());
            return IoError::None;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            const IoError error = fromError(::GetLastError());
            return error == IoError::NotFound ? IoError::None : error;
        }
        out.exists = true;
        out.regular = isRegular(data.dwFileAttributes);
        out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        out.modified = nanoseconds(data.ftLastWriteTime);
        out.changed = nanoseconds(data.ftCreationTime);
        out.attributes = data.dwFileAttributes;
        return IoError::None;
    }

    IoError ReadFile(const std::wstring& path, std::string& bytes, FileStatus& status,
                     FileTime& readStart) override {
        bytes.clear();
        win32::ScopedHandle handle;
        retryingSharing([&] {
            handle.reset(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            return handle.valid();
        });
        if (!handle.valid())
            return fromError(::GetLastError());
        if (!statusOf(handle.get(), status))
            return fromError(::GetLastError());
        if (!status.regular)
            return IoError::NotRegular;
        readStart = Now();
        try {
            // The whole file in as few calls as its size allows, then on to the end in case
            // it grew.
            std::size_t filled = 0;
            bytes.resize(static_cast<std::size_t>(status.size) + 1);
            for (;;) {
                if (filled == bytes.size())
                    bytes.resize(bytes.size() + (1 << 16));
                const std::size_t room = bytes.size() - filled;
                DWORD n = 0;
                if (!::ReadFile(handle.get(), &bytes[filled],
                                room < (1u << 30) ? static_cast<DWORD>(room) : (1u << 30), &n,
                                nullptr))
                    return fromError(::GetLastError());
                if (n == 0)
                    break;
                filled += n;
            }
            bytes.resize(filled);
        } catch (const std::bad_alloc&) {
            bytes = std::string();
            return IoError::TooLarge;
        }
        // The status taken before the read holds unless the file changed meanwhile (a change
        // of its times alone shows at the next status query).
        if (bytes.size() != status.size && !statusOf(handle.get(), status))
            return fromError(::GetLastError());
        return IoError::None;
    }

    IoError ResolveTarget(const std::wstring& path, std::wstring& target) override {
        target = path;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return IoError::None;
        win32::ScopedHandle handle(::CreateFileW(
            path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle.valid())
            return IoError::None; // a dangling link is replaced like a file
        std::wstring final = win32::ReadGrowing([&](wchar_t* buffer, DWORD size) {
            return ::GetFinalPathNameByHandleW(handle.get(), buffer, size,
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        });
        if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0)
            final = L"\\\\" + final.substr(8);
        else if (final.compare(0, 4, L"\\\\?\\") == 0)
            final = final.substr(4);
        if (!final.empty())
            target = final;
        return IoError::None;
    }

    IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                            std::unique_ptr<TempFile>& out) override {
        out.reset();
        if (existing.exists && (existing.attributes & FILE_ATTRIBUTE_READONLY))
            return IoError::AccessDenied;
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD attributes =
            existing.exists && (existing.attributes & kept) ? existing.attributes & kept
                                                            : FILE_ATTRIBUTE_NORMAL;
        const std::wstring base = folderOf(target) + L"\\." + leafOf(target) + L".tmp-";
        std::random_device device;
        static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
        for (int attempt = 0; attempt < 32; ++attempt) {
            std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
            std::wstring name = base;
            for (int i = 0; i < 12; ++i, bits /= 36)
                name.push_back(kDigits[bits % 36]);
            HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC | DELETE, 0,
                                          nullptr, CREATE_NEW, attributes, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                    continue;
                return fromError(error);
            }
            if (existing.exists)
                copyAccessRules(target, handle);
            out = std::make_unique<WindowsTempFile>(handle, std::move(name));
            return IoError::None;
        }
        return IoError::Other;
    }

    IoError Replace(TempFile& temp, const std::wstring& target, std::string_view content,
                    std::string_view previous) override {
        auto& file = static_cast<WindowsTempFile&>(temp);
        file.Close();
        // MoveFileExW, not ReplaceFileW: under Wine the latter deletes the old file before it
        // moves the new one, and a reader in between would find no file.
        const bool moved = retryingRename([&] {
            return ::MoveFileExW(file.Path().c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        });
        if (moved) {
            file.markGone();
            return IoError::None;
        }
        const DWORD error = ::GetLastError();
        if (!isTransient(error, true) ||
            ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
            return fromError(error);
        // The system keeps refusing the rename (another program holds the file open without
        // allowing it to be deleted): rewrite the file in place. The flushed temporary file stays
        // beside it until the rewrite is done.
        return rewriteInPlace(target, content, previous);
    }

    IoError FlushFolder(const std::wstring&) override { return IoError::None; }

    FileTime Now() override {
        FILETIME now{};
        ::GetSystemTimePreciseAsFileTime(&now);
        return nanoseconds(now);
    }

    // NTFS keeps 100 ns, but times come from the system clock's tick, are sometimes written
    // late, and FAT keeps two-second steps.
    FileTime TrustDelay() const override { return 2100000000; }

private:
    static IoError rewriteInPlace(const std::wstring& target, std::string_view content,
                                  std::string_view previous) {
        win32::ScopedHandle handle;
        retryingSharing([&] {
            handle.reset(::CreateFileW(target.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            return handle.valid();
        });
        if (!handle.valid())
            return fromError(::GetLastError());
        const auto writeWhole = [&](std::string_view bytes) {
            LARGE_INTEGER zero{};
            if (!::SetFilePointerEx(handle.get(), zero, nullptr, FILE_BEGIN))
                return fromError(::GetLastError());
            if (const IoError error = writeAll(handle.get(), bytes.data(), bytes.size());
                error != IoError::None)
                return error;
            if (!::SetEndOfFile(handle.get()) || !::FlushFileBuffers(handle.get()))
                return fromError(::GetLastError());
            return IoError::None;
        };
        const IoError error = writeWhole(content);
        if (error != IoError::None)
            writeWhole(previous); // best effort: put the old content back
        return error;
    }
};

} // namespace

FileSystem& RealFileSystem() {
    static WindowsFileSystem system;
    return system;
}

} // namespace os
} // namespace TarvoSDK
