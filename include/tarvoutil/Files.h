// Questions about files, renames and absolute paths, for the other libraries of the platform and
// the programs on it (tarvoutil holds the process's one layer of system calls).
#pragma once

#include <string>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

enum class EntryKind { Missing, File, Directory, Other };

// What `path` names, following symbolic links.
TARVOUTIL_API EntryKind KindOf(const std::wstring& path);

// False when `path` exists and may not be written: POSIX: this process lacks write permission,
// or the entry has no write bit at all (which stops even a user whom permissions do not stop);
// Windows: the read-only attribute (a folder's own rights are decided only at a write, so a
// folder is always true). True for a path that does not exist.
TARVOUTIL_API bool MayWrite(const std::wstring& path);

// Renames `from` to `to`, replacing an existing file `to`. A rename that another program
// refuses for a moment by holding one of the files (Windows: a sharing violation) is tried
// again a bounded number of times. False when nothing was renamed.
TARVOUTIL_API bool RenameReplacing(const std::wstring& from, const std::wstring& to);

// `path` as an absolute path: a relative path is taken in the current folder (Windows: the
// system's full-path rules, drive-relative names included). Empty when it cannot be made.
TARVOUTIL_API std::wstring AbsolutePath(const std::wstring& path);

} // namespace Util
} // namespace TarvoSDK
