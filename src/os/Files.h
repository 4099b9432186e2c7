// What the file services of the System (System.h) take and give: errors, file statuses, kinds
// and identities of entries, and the temporary files of a replace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace TarvoSDK {
namespace os {

enum class EntryKind { Missing, File, Directory, Other };

// The identity of an existing file or folder (volume and file index / device and inode), so
// that two spellings of one location compare equal.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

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
        if (hasIdentity && other.hasIdentity && (volume != other.volume || index != other.index))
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
// System::Replace succeeded deletes it.
class TempFile {
public:
    virtual ~TempFile() = default;
    virtual IoError Write(const void* data, std::size_t size) = 0;
    // Data and metadata to the disk.
    virtual IoError Flush() = 0;
    virtual const std::wstring& Path() const = 0;
};

} // namespace os
} // namespace TarvoSDK
