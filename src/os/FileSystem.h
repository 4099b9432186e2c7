// The file operations of the INI engine, as an object: the real one by default, a wrapper in
// tests that makes chosen steps fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "os/NamedLock.h"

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
    Busy,             // another program is writing the file, or holds it open so that it cannot
                      // be replaced or written now (a moment's wait may cure it)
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
    FileTime changed = 0;         // the change time: every write and every change of the
                                  // file's attributes or times moves it
    FileTime created = 0;         // Windows: creation time; POSIX: 0
    std::uint32_t attributes = 0; // POSIX: st_mode; Windows: file attributes
    std::uint32_t links = 0;      // names of the file (hard links); 0 when not known (a quick
                                  // query on Windows)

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
               changed == other.changed && created == other.created &&
               attributes == other.attributes;
    }
};

// How much a status query must tell. Quick is one system call and may lack the identity and
// the number of links (Windows); Full always has them.
enum class StatusDetail : std::uint8_t { Quick, Full };

// What a read of a file lets other programs do meanwhile.
enum class ReadSharing : std::uint8_t {
    // The read never sees a write in progress: it fails with Busy while a writer has the file
    // open for writing (Windows: it opens the file with a sharing mode that refuses writers;
    // POSIX: it takes a shared flock, which this library's in-place writes exclude, and fails
    // when the file's status changed while it read). Writers are refused while it reads.
    RefuseWriters,
    // Writers may go on; the read may see part of a write in progress.
    AllowWriters,
};

// Temporary files are named "." + the target's name + ".tmp-" + kTemporarySuffixLength
// random characters of [0-9a-z]. IsTemporarySuffix tells whether `text` is such a run.
constexpr std::size_t kTemporarySuffixLength = 12;
template <typename Char> bool IsTemporarySuffix(std::basic_string_view<Char> text) {
    return text.size() == kTemporarySuffixLength &&
           std::all_of(text.begin(), text.end(), [](Char c) {
               return (c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('z'));
           });
}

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

    // The whole content of a regular file. `status` describes the file as read (with identity
    // and links) and `readStart` is the clock (Now) just before the first byte was read. Busy
    // (with RefuseWriters only) when a writer had the file; the caller may try again.
    virtual IoError ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                             FileStatus& status, FileTime& readStart) = 0;

    // The file that a write of `path` must replace: `path` itself, or the final target of a
    // chain of symbolic links.
    virtual IoError ResolveTarget(const std::wstring& path, std::wstring& target) = 0;

    // A new temporary file in the folder of `target`, with an unpredictable name. When
    // `existing` describes an existing target, the temporary file takes its permissions, and a
    // target that may not be written (read-only) is refused with AccessDenied.
    virtual IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                                    std::unique_ptr<TempFile>& out) = 0;

    // Puts the flushed temporary file in place of `target` (rename over it). Busy when the
    // system keeps refusing because another program holds `target` open (Windows, where a
    // refused rename is tried again for about half a second first). The temporary file is gone
    // afterwards unless the rename failed (its owner then deletes it).
    virtual IoError Replace(TempFile& temp, const std::wstring& target) = 0;

    // Writes `content` over the existing file `target` from its start, cuts the file to that
    // length and flushes it to the disk. While it writes, reads with RefuseWriters fail with
    // Busy. Busy when the file cannot be had for writing now (another program has it open in a
    // way that excludes this); then nothing was written. Any other failure may leave the file
    // partly rewritten.
    virtual IoError RewriteInPlace(const std::wstring& target, std::string_view content) = 0;

    // Deletes the file `path`; a file that does not exist is success.
    virtual IoError Remove(const std::wstring& path) = 0;

    // Deletes the temporary files that CreateTemporary made for `target` and that are still
    // there because their writers died; returns how many. Only for a holder of the writer lock
    // of `target`, so that no live writer's temporary file is among them.
    virtual std::size_t RemoveTemporaries(const std::wstring& target) = 0;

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
