// The file operations of the INI engine, as an object: the real one by default, a wrapper in
// tests that makes chosen steps fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/NamedLock.h"

namespace TarvoSDK {
namespace os {

// Why an operation failed. None is success.
enum class IoError : std::uint8_t {
    None,
    NotFound,         // the file or a folder on its path does not exist
    NotRegular,       // a folder, device or other entry where a file was expected
    AccessDenied,     // permissions, or a read-only file or folder
    SharingViolation, // another program holds the file open and shares too little
    NoSpace,          // the disk or the user's quota is full
    TooLarge,         // beyond the process's file size limit, or too large for memory
    LockTimeout,      // the writer lock was not acquired in time
    Other,
};

// Times are nanoseconds since 1970-01-01 UTC on the file system's clock.
using FileTime = std::int64_t;

// What one status query tells about a path (symbolic links followed).
struct FileStatus {
    bool exists = false;
    bool regular = false;     // an ordinary file
    bool hasIdentity = false; // volume and index are known (not from a quick query on Windows)
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    FileTime modified = 0;
    FileTime changed = 0;        // POSIX: status change time; Windows: creation time
    std::uint32_t attributes = 0; // POSIX: st_mode; Windows: file attributes

    // True when both describe the same unchanged file, as far as the fields that both carry
    // tell (identity is compared only when both have it).
    bool SameAs(const FileStatus& other) const {
        if (exists != other.exists)
            return false;
        if (!exists)
            return true;
        if (hasIdentity && other.hasIdentity &&
            (volume != other.volume || index != other.index))
            return false;
        return regular == other.regular && size == other.size && modified == other.modified &&
               changed == other.changed && attributes == other.attributes;
    }
};

// How much a status query must tell. Quick is one system call and may lack the identity
// (Windows); Full always has it.
enum class StatusDetail : std::uint8_t { Quick, Full };

// A temporary file, created exclusively beside the file it will replace. Destroying it before
// FileSystem::Replace succeeded deletes it.
class TempFile {
public:
    virtual ~TempFile() = default;
    virtual IoError Write(const void* data, std::size_t size) = 0;
    // Data and metadata to the disk.
    virtual IoError Flush() = 0;
    virtual const std::wstring& Path() const = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The status of `path`. A missing file is success with exists == false.
    virtual IoError Status(const std::wstring& path, StatusDetail detail, FileStatus& out) = 0;

    // The whole content of a regular file. `status` describes the file as read (with identity)
    // and `readStart` is the clock (Now) just before the first byte was read.
    virtual IoError ReadFile(const std::wstring& path, std::string& bytes, FileStatus& status,
                             FileTime& readStart) = 0;

    // The file that a write of `path` must replace: `path` itself, or the final target of a
    // chain of symbolic links.
    virtual IoError ResolveTarget(const std::wstring& path, std::wstring& target) = 0;

    // A new temporary file in the folder of `target`, with an unpredictable name. When
    // `existing` describes an existing target, the temporary file takes its permissions, and a
    // target that may not be written (read-only) is refused with AccessDenied.
    virtual IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                                    std::unique_ptr<TempFile>& out) = 0;

    // Puts the flushed temporary file in place of `target` (rename over it). On Windows,
    // sharing violations are retried a bounded number of times; a rename that keeps being
    // refused falls back to rewriting `target` in place with `content` (restoring `previous`
    // if that fails). The temporary file is gone afterwards unless the rename failed (its
    // owner then deletes it).
    virtual IoError Replace(TempFile& temp, const std::wstring& target, std::string_view content,
                            std::string_view previous) = 0;

    // Makes a rename in the folder of `target` durable (POSIX: the folder is flushed; Windows:
    // nothing to do, the rename was written through).
    virtual IoError FlushFolder(const std::wstring& target) = 0;

    // The cross-process writer lock of `target`, the file that a write replaces (see
    // NamedLock.h): one lock whatever the spelling of the path, the environment or the user, and
    // for a file with several hard links one that all its names share.
    virtual IoError LockWriter(const std::wstring& target, std::uint32_t timeoutMilliseconds,
                               NamedLock& lock) {
        switch (lock.Acquire(LockPurpose::EngineWriter, target, timeoutMilliseconds)) {
        case LockResult::Acquired:
            return IoError::None;
        case LockResult::TimedOut:
            return IoError::LockTimeout;
        default:
            return IoError::Other;
        }
    }

    // The file system's clock.
    virtual FileTime Now() = 0;

    // How long after a file's modification time its status may still fail to show a further
    // change (the time stamps' granularity, with a margin).
    virtual FileTime TrustDelay() const = 0;
};

// The operating system's files.
FileSystem& RealFileSystem();

} // namespace os
} // namespace TarvoSDK
