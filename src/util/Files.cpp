// Questions about files, renames and absolute paths, for callers outside tarvoutil.
#include "tarvoutil/Files.h"

#include "os/SharingRetry.h"
#include "os/System.h"

namespace TarvoSDK {
namespace Util {

// Maps each kind of the os layer to the public one. The switch has no default, and Missing leaves
// it to share the final return.
EntryKind KindOf(const std::wstring& path) {
    switch (os::Current().KindOf(path)) {
    case os::EntryKind::File:
        return EntryKind::File;
    case os::EntryKind::Directory:
        return EntryKind::Directory;
    case os::EntryKind::Other:
        return EntryKind::Other;
    case os::EntryKind::Missing:
        break;
    }
    return EntryKind::Missing;
}

bool MayWrite(const std::wstring& path) {
    return os::Current().MayWrite(path);
}

bool RenameReplacing(const std::wstring& from, const std::wstring& to) {
    // Passed as a lambda so that the rename can be run again. Any final result but IoError::None
    // becomes false, so the caller does not learn the reason.
    return os::RetryWhileShared([&] { return os::Current().Rename(from, to); }) ==
           os::IoError::None;
}

std::wstring AbsolutePath(const std::wstring& path) {
    return os::Current().AbsolutePath(path);
}

} // namespace Util
} // namespace TarvoSDK
