// Simple questions about files, and renames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TarvoSDK {
namespace os {

enum class EntryKind { Missing, File, Directory, Other };

// What `path` names, following symbolic links.
EntryKind KindOf(const std::wstring& path);

// The identity of an existing file or folder (volume and file index / device and inode), so
// that two spellings of one location compare equal. Nullopt when it does not exist.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};
std::optional<FileIdentity> IdentityOf(const std::wstring& path);

// Renames `from` to `to`, replacing an existing file `to` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING; rename on POSIX). False when nothing was renamed.
bool RenameReplacing(const std::wstring& from, const std::wstring& to);

// False when `path` exists and may not be written: POSIX: this process lacks write permission,
// or the entry has no write bit at all (which stops even a user whom permissions do not stop);
// Windows: the read-only attribute (a folder's own rights are decided only at a write, so a
// folder is always true). True for a path that does not exist.
bool MayWrite(const std::wstring& path);

// Whether path comparison ignores case on this platform (Windows).
bool PathsIgnoreCase();

} // namespace os
} // namespace TarvoSDK
