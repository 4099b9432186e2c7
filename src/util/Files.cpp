// Questions about files, renames and absolute paths, for callers outside tarvoutil.
#include "tarvoutil/Files.h"

#include "os/Console.h"
#include "os/FileQueries.h"

namespace TarvoSDK {
namespace Util {

EntryKind KindOf(const std::wstring& path) {
    switch (os::KindOf(path)) {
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

bool MayWrite(const std::wstring& path) { return os::MayWrite(path); }

bool RenameReplacing(const std::wstring& from, const std::wstring& to) {
    return os::RenameReplacing(from, to);
}

std::wstring AbsolutePath(const std::wstring& path) { return os::AbsolutePath(path); }

} // namespace Util
} // namespace TarvoSDK
