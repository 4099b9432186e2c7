// Windows: the INI engine's file operations.
#include "os/RealSystem.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "os/win32/WindowsSupport.h"

#include <aclapi.h>

namespace TarvoSDK {
namespace os {
namespace {

using win32::IoErrorOf;
using win32::IsTransient;
using win32::RetryingRename;
using win32::RetryingSharing;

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

// Entry points of ntdll that the documented functions do not reach, looked up once.
struct NtStatusBlock {
    union {
        LONG Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};
struct NtUnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
struct NtObjectAttributes {
    ULONG Length;
    HANDLE RootDirectory;
    NtUnicodeString* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
struct NtNetworkOpenInformation {
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    ULONG FileAttributes;
};

struct NtFunctions {
    LONG(WINAPI* queryFullAttributesFile)(NtObjectAttributes*, NtNetworkOpenInformation*) = nullptr;
    LONG(WINAPI* setInformationFile)(HANDLE, NtStatusBlock*, PVOID, ULONG, ULONG) = nullptr;
    BOOLEAN(WINAPI* dosPathToNtPath)(PCWSTR, NtUnicodeString*, PWSTR*, PVOID) = nullptr;
    void(WINAPI* freeUnicodeString)(NtUnicodeString*) = nullptr;
    ULONG(WINAPI* statusToError)(LONG) = nullptr;
};

template <typename Function> void lookUp(HMODULE module, const char* name, Function& function) {
    function =
        module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
               : nullptr;
}

const NtFunctions& nt() {
    static const NtFunctions functions = [] {
        NtFunctions found;
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        lookUp(ntdll, "NtQueryFullAttributesFile", found.queryFullAttributesFile);
        lookUp(ntdll, "NtSetInformationFile", found.setInformationFile);
        lookUp(ntdll, "RtlDosPathNameToNtPathName_U", found.dosPathToNtPath);
        lookUp(ntdll, "RtlFreeUnicodeString", found.freeUnicodeString);
        lookUp(ntdll, "RtlNtStatusToDosError", found.statusToError);
        return found;
    }();
    return functions;
}

// The status of `path` by name, in one system call: what GetFileAttributesExW tells and the
// change time, which an edit moves even when it keeps the size and puts the write time back.
// (GetFileAttributesExW makes the same call, but leaves the change time out.)
IoError statusByName(const std::wstring& path, FileStatus& out) {
    const NtFunctions& functions = nt();
    if (!functions.queryFullAttributesFile || !functions.dosPathToNtPath ||
        !functions.freeUnicodeString || !functions.statusToError)
        return IoError::Other;
    NtUnicodeString name{};
    if (!functions.dosPathToNtPath(path.c_str(), &name, nullptr, nullptr))
        return IoError::NotFound; // not a valid path
    constexpr ULONG kCaseInsensitive = 0x40;
    NtObjectAttributes object{sizeof(NtObjectAttributes), nullptr, &name,
                              kCaseInsensitive,           nullptr, nullptr};
    NtNetworkOpenInformation info{};
    const LONG status = functions.queryFullAttributesFile(&object, &info);
    functions.freeUnicodeString(&name);
    if (status < 0)
        return IoErrorOf(functions.statusToError(status));
    out.exists = true;
    out.regular = isRegular(info.FileAttributes);
    out.size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    out.modified = nanoseconds(info.LastWriteTime);
    out.changed = nanoseconds(info.ChangeTime);
    out.created = nanoseconds(info.CreationTime);
    out.attributes = info.FileAttributes;
    return IoError::None;
}

// Renames the open file `handle` (opened with DELETE access) to `target`, replacing a file of
// that name: the rename that MoveFileExW makes, without opening the file again by its name (a
// round trip to the server under Wine). MoveFileExW's MOVEFILE_WRITE_THROUGH opens the file
// it renames for writing through; a handle opened so (FILE_FLAG_WRITE_THROUGH) renames alike.
// False with the reason in GetLastError.
bool renameOpenFile(HANDLE handle, const std::wstring& target) {
    const NtFunctions& functions = nt();
    if (!functions.setInformationFile || !functions.dosPathToNtPath ||
        !functions.freeUnicodeString || !functions.statusToError) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    NtUnicodeString name{};
    if (!functions.dosPathToNtPath(target.c_str(), &name, nullptr, nullptr)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    struct RenameInformation {
        BOOLEAN ReplaceIfExists;
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    constexpr ULONG kFileRenameInformation = 10;
    std::vector<unsigned char> buffer(offsetof(RenameInformation, FileName) + name.Length);
    auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = name.Length;
    std::memcpy(rename->FileName, name.Buffer, name.Length);
    functions.freeUnicodeString(&name);
    NtStatusBlock block{};
    const LONG status = functions.setInformationFile(
        handle, &block, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    if (status < 0) {
        ::SetLastError(functions.statusToError(status));
        return false;
    }
    return true;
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
    status.changed = nanoseconds(basic.ChangeTime);
    status.created = nanoseconds(basic.CreationTime);
    status.attributes = basic.FileAttributes;
    status.links = standard.NumberOfLinks;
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
            return IoErrorOf(::GetLastError());
        if (written == 0)
            return IoError::Other;
        from += written;
        size -= written;
    }
    return IoError::None;
}

// The access rules (DACL) of a file, with the protection of its descriptor; empty when they
// cannot be read (a file system without access control lists).
struct AccessRules {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;

    AccessRules() = default;
    ~AccessRules() {
        if (descriptor)
            ::LocalFree(descriptor);
    }
    AccessRules(const AccessRules&) = delete;
    AccessRules& operator=(const AccessRules&) = delete;

    // After a query that filled `descriptor` and `dacl`: true when it gave both.
    bool complete(DWORD result) {
        DWORD revision = 0;
        return result == ERROR_SUCCESS && dacl &&
               ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    }
    bool sameAs(const AccessRules& other) const {
        return (control & SE_DACL_PROTECTED) == (other.control & SE_DACL_PROTECTED) &&
               dacl->AclSize == other.dacl->AclSize &&
               std::memcmp(dacl, other.dacl, dacl->AclSize) == 0;
    }
};

// Gives `temp` the access rules of `target` (best effort: a file system without access control
// lists keeps its own). True when `temp` had them already: a new file in the folder gets them
// from the folder's inheritable rules, as is usual.
bool giveAccessRules(const std::wstring& target, HANDLE temp) {
    AccessRules wanted;
    if (!wanted.complete(::GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                 &wanted.dacl, nullptr, &wanted.descriptor)))
        return false;
    AccessRules own;
    if (own.complete(::GetSecurityInfo(temp, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &own.dacl, nullptr, &own.descriptor)) &&
        own.sameAs(wanted))
        return true;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((wanted.control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetSecurityInfo(temp, SE_FILE_OBJECT, what, nullptr, nullptr, wanted.dacl, nullptr);
    return false;
}

// The files that this process put in place with the access rules that their folder gives every
// new file, each with its status just after: while a file keeps that status (a change of its
// rules moves its change time), the next temporary file beside it has its rules without asking
// for them, which costs several round trips to the server under Wine. Bounded; state of the OS
// layer, once per process.
class InheritedRulesMemo {
public:
    static InheritedRulesMemo& Instance() {
        static InheritedRulesMemo memo;
        return memo;
    }

    bool Holds(const std::wstring& target, const FileStatus& status) {
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto found = files_.find(target);
        return found != files_.end() && found->second.SameAs(status);
    }
    void Remember(const std::wstring& target, const FileStatus& status) noexcept {
        try {
            const std::lock_guard<std::mutex> guard(mutex_);
            if (files_.size() >= kFiles)
                files_.clear();
            files_[target] = status;
        } catch (const std::exception&) {
            Forget(target);
        }
    }
    void Forget(const std::wstring& target) noexcept {
        try {
            const std::lock_guard<std::mutex> guard(mutex_);
            files_.erase(target);
        } catch (const std::exception&) {
            // Only a lock that failed: the entry stays, and its status tells when it is stale.
        }
    }

private:
    static constexpr std::size_t kFiles = 64;
    std::mutex mutex_;
    std::unordered_map<std::wstring, FileStatus> files_;
};

class WindowsTempFile final : public TempFile {
public:
    WindowsTempFile(HANDLE handle, std::wstring path, bool inheritedRules)
        : handle_(handle), path_(std::move(path)), inheritedRules_(inheritedRules) {}

    ~WindowsTempFile() override {
        handle_.reset();
        if (!gone_)
            RetryingSharing([&] { return ::DeleteFileW(path_.c_str()) != 0; }, true);
    }

    IoError Write(const void* data, std::size_t size) override {
        return writeAll(handle_.get(), data, size);
    }

    IoError Flush() override {
        return ::FlushFileBuffers(handle_.get()) ? IoError::None : IoErrorOf(::GetLastError());
    }

    // One attempt at renaming the open file over `target`.
    bool RenameOver(const std::wstring& target) { return renameOpenFile(handle_.get(), target); }

    const std::wstring& Path() const override { return path_; }

    void Close() { handle_.reset(); }
    void markGone() { gone_ = true; }
    // Its access rules are those that the folder gives every new file.
    bool inheritedRules() const { return inheritedRules_; }

private:
    win32::ScopedHandle handle_;
    std::wstring path_;
    bool inheritedRules_;
    bool gone_ = false;
};

} // namespace

IoError RealSystem::Status(const std::wstring& path, StatusDetail detail, FileStatus& out) {
    out = FileStatus();
    if (path.empty())
        return IoError::None;
    if (detail == StatusDetail::Full) {
        win32::ScopedHandle handle;
        RetryingSharing([&] {
            handle.reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
            return handle.valid();
        });
        if (!handle.valid()) {
            const IoError error = IoErrorOf(::GetLastError());
            return error == IoError::NotFound ? IoError::None : error;
        }
        if (!statusOf(handle.get(), out))
            return IoErrorOf(::GetLastError());
        return IoError::None;
    }
    const IoError error = statusByName(path, out);
    if (error != IoError::None)
        out = FileStatus();
    // The query describes a link as itself; only NoFollow callers are told it is no file.
    if (detail == StatusDetail::NoFollow && (out.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        out.regular = false;
    return error == IoError::NotFound ? IoError::None : error;
}

namespace {

// Opens `path` for reading whole, with `sharing`, and takes its status.
IoError openForReading(const std::wstring& path, ReadSharing sharing, win32::ScopedHandle& handle,
                       FileStatus& status) {
    const auto open = [&](DWORD share) {
        handle.reset(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return handle.valid();
    };
    if (sharing == ReadSharing::RefuseWriters) {
        // Without write sharing the open fails while any handle may write the file (the
        // system's profile functions truncate and write it in place), and no writer can
        // open it while it is read. The caller decides how long to wait.
        if (!open(FILE_SHARE_READ | FILE_SHARE_DELETE)) {
            const DWORD error = ::GetLastError();
            return IsTransient(error, false) ? IoError::Busy : IoErrorOf(error);
        }
    } else {
        RetryingSharing(
            [&] { return open(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE); });
        if (!handle.valid())
            return IoErrorOf(::GetLastError());
    }
    if (!statusOf(handle.get(), status))
        return IoErrorOf(::GetLastError());
    return status.regular ? IoError::None : IoError::NotRegular;
}

// One read of up to `room` bytes at the file position; `n` is 0 at the end.
IoError readPiece(HANDLE handle, char* into, std::size_t room, std::size_t& n) {
    DWORD got = 0;
    if (!::ReadFile(handle, into, room < (1u << 30) ? static_cast<DWORD>(room) : (1u << 30), &got,
                    nullptr)) {
        // A range of the file locked by another program.
        const DWORD error = ::GetLastError();
        return IsTransient(error, false) ? IoError::Busy : IoErrorOf(error);
    }
    n = got;
    return IoError::None;
}

// Reads on to the end of the file into `bytes`, after the `filled` bytes it holds already.
IoError readToEnd(HANDLE handle, std::string& bytes, std::size_t filled) {
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + (1 << 16));
        std::size_t n = 0;
        if (const IoError error = readPiece(handle, &bytes[filled], bytes.size() - filled, n);
            error != IoError::None)
            return error;
        if (n == 0)
            break;
        filled += n;
    }
    bytes.resize(filled);
    return IoError::None;
}

// A file read again whose bytes the caller holds (every write reads its file again under the
// lock) is compared a piece at a time: one that still has them needs no buffer of its size,
// which the heap would map afresh and fault in page by page each time. A piece is small enough
// for the heap to keep.
constexpr std::size_t kComparedPiece = 1 << 17;

// Reads the whole file from its start into `bytes`, or, given the bytes it most likely has
// (`known`), compares it with them as it reads: `unchanged` when it has exactly those, and then
// `bytes` stays empty.
IoError readWhole(HANDLE handle, std::uint64_t size, const std::string_view* known,
                  std::string& bytes, bool& unchanged) {
    unchanged = false;
    const auto sized = static_cast<std::size_t>(size);
    if (!known || known->size() != size) {
        // In as few calls as its size allows, then on to the end in case it grew.
        bytes.resize(sized + 1);
        return readToEnd(handle, bytes, 0);
    }
    // One byte more than a smaller file needs, so that its end shows in the second read.
    const std::size_t pieceSize = sized < kComparedPiece ? sized + 1 : kComparedPiece;
    const std::unique_ptr<char[]> piece(new char[pieceSize]);
    std::size_t matched = 0;
    for (;;) {
        std::size_t n = 0;
        if (const IoError error = readPiece(handle, piece.get(), pieceSize, n);
            error != IoError::None)
            return error;
        if (n == 0 && matched == sized) {
            unchanged = true;
            return IoError::None;
        }
        if (n == 0 || n > sized - matched ||
            std::memcmp(piece.get(), known->data() + matched, n) != 0) {
            // Different from here on: the bytes before are the known ones.
            bytes.resize((matched + n > sized ? matched + n : sized) + 1);
            std::memcpy(&bytes[0], known->data(), matched);
            std::memcpy(&bytes[matched], piece.get(), n);
            return readToEnd(handle, bytes, matched + n);
        }
        matched += n;
    }
}

// ReadFile, and ReadFileIfChanged when `known` is given.
IoError readFile(System& system, const std::wstring& path, ReadSharing sharing,
                 const std::string_view* known, std::string& bytes, bool& unchanged,
                 FileStatus& status, FileTime& readStart) {
    bytes.clear();
    unchanged = false;
    win32::ScopedHandle handle;
    if (const IoError error = openForReading(path, sharing, handle, status); error != IoError::None)
        return error;
    readStart = system.Now();
    try {
        if (const IoError error = readWhole(handle.get(), status.size, known, bytes, unchanged);
            error != IoError::None)
            return error;
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        return IoError::TooLarge;
    }
    // The status taken before the read holds unless the file changed meanwhile (a change
    // of its times alone shows at the next status query).
    const std::size_t read = unchanged ? known->size() : bytes.size();
    if (read != status.size && !statusOf(handle.get(), status))
        return IoErrorOf(::GetLastError());
    return IoError::None;
}

} // namespace

IoError RealSystem::ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                             FileStatus& status, FileTime& readStart) {
    bool unchanged = false;
    return readFile(*this, path, sharing, nullptr, bytes, unchanged, status, readStart);
}

IoError RealSystem::ReadFileIfChanged(const std::wstring& path, ReadSharing sharing,
                                      std::string_view known, std::string& bytes, bool& unchanged,
                                      FileStatus& status, FileTime& readStart) {
    return readFile(*this, path, sharing, &known, bytes, unchanged, status, readStart);
}

IoError RealSystem::ResolveTarget(const std::wstring& path, std::wstring& target) {
    target = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return IoError::None;
    win32::ScopedHandle handle(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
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

IoError RealSystem::CreateTemporary(const std::wstring& target, const FileStatus& existing,
                                    std::unique_ptr<TempFile>& out) {
    out.reset();
    if (existing.exists && (existing.attributes & FILE_ATTRIBUTE_READONLY))
        return IoError::AccessDenied;
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = existing.exists && (existing.attributes & kept)
                                 ? existing.attributes & kept
                                 : FILE_ATTRIBUTE_NORMAL;
    const std::wstring base = folderOf(target) + L"\\." + leafOf(target) + L".tmp-";
    std::random_device device;
    static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        std::wstring name = base;
        for (int i = 0; i < 12; ++i, bits /= 36)
            name.push_back(kDigits[bits % 36]);
        // Written through, so that its rename is too (renameOpenFile).
        HANDLE handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0,
                          nullptr, CREATE_NEW, attributes | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return IoErrorOf(error);
        }
        // A file that this process put in place with its folder's rules, unchanged since, has
        // the rules that the new one got.
        const bool inherited = !existing.exists ||
                               InheritedRulesMemo::Instance().Holds(target, existing) ||
                               giveAccessRules(target, handle);
        out = std::make_unique<WindowsTempFile>(handle, std::move(name), inherited);
        return IoError::None;
    }
    return IoError::Other;
}

IoError RealSystem::Replace(TempFile& temp, const std::wstring& target) {
    auto& file = static_cast<WindowsTempFile&>(temp);
    // A rename, not ReplaceFileW: under Wine the latter deletes the old file before it moves
    // the new one, and a reader in between would find no file. Through the open handle of the
    // temporary file; MoveFileExW where that is refused for another reason than sharing.
    bool moved = RetryingRename([&] { return file.RenameOver(target); });
    const DWORD refused = moved ? ERROR_SUCCESS : ::GetLastError();
    file.Close();
    if (!moved && !IsTransient(refused, true))
        moved = RetryingRename([&] {
            return ::MoveFileExW(file.Path().c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        });
    else if (!moved)
        ::SetLastError(refused);
    if (moved) {
        file.markGone();
        FileStatus now;
        if (file.inheritedRules() && statusByName(target, now) == IoError::None)
            InheritedRulesMemo::Instance().Remember(target, now);
        else
            InheritedRulesMemo::Instance().Forget(target);
        return IoError::None;
    }
    // Still refused: another program holds the file open without allowing it to be
    // deleted (a missing target is no such case).
    const DWORD error = ::GetLastError();
    if (IsTransient(error, true) && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return IoError::Busy;
    return IoErrorOf(error);
}

IoError RealSystem::RewriteInPlace(const std::wstring& target, std::string_view content) {
    // Shares reading only: a program that holds the file to read it (the reason for this
    // way) may stay, writers may not come in, and readers of this library, which refuse
    // writers, cannot open the file until it is whole again.
    win32::ScopedHandle handle(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        return IsTransient(error, false) ? IoError::Busy : IoErrorOf(error);
    }
    if (const IoError error = writeAll(handle.get(), content.data(), content.size());
        error != IoError::None)
        return error;
    if (!::SetEndOfFile(handle.get()) || !::FlushFileBuffers(handle.get()))
        return IoErrorOf(::GetLastError());
    return IoError::None;
}

IoError RealSystem::Remove(const std::wstring& path) {
    if (RetryingSharing([&] { return ::DeleteFileW(path.c_str()) != 0; }, true))
        return IoError::None;
    const IoError error = IoErrorOf(::GetLastError());
    return error == IoError::NotFound ? IoError::None : error;
}

std::size_t RealSystem::RemoveTemporaries(const std::wstring& target) {
    const std::wstring folder = folderOf(target);
    const std::wstring prefix = L"." + leafOf(target) + L".tmp-";
    WIN32_FIND_DATAW found{};
    const HANDLE first =
        ::FindFirstFileExW((folder + L"\\" + prefix + L"*").c_str(), FindExInfoBasic, &found,
                           FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE)
        return 0;
    const std::unique_ptr<void, decltype(&::FindClose)> search(first, ::FindClose);
    std::size_t removed = 0;
    do {
        // The search ignores case, as names do here; the random part is checked exactly.
        const std::wstring_view name(found.cFileName);
        if (name.size() > prefix.size() && IsTemporarySuffix(name.substr(prefix.size())) &&
            ::DeleteFileW((folder + L"\\" + found.cFileName).c_str()))
            ++removed;
    } while (::FindNextFileW(search.get(), &found));
    return removed;
}

IoError RealSystem::FlushFolder(const std::wstring&) {
    return IoError::None;
}

FileTime RealSystem::Now() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return nanoseconds(now);
}

// NTFS keeps 100 ns, but times come from the system clock's tick, are sometimes written
// late, and FAT keeps two-second steps.
FileTime RealSystem::TrustDelay() const {
    return 2100000000;
}

} // namespace os
} // namespace TarvoSDK
