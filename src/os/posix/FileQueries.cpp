// POSIX: simple questions about files, and renames.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "os/posix/Errors.h"
#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {

EntryKind RealSystem::KindOf(const std::wstring& path) {
    struct stat info {};
    if (path.empty() || ::stat(text::WideToUtf8(path).c_str(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

std::optional<FileIdentity> RealSystem::IdentityOf(const std::wstring& path) {
    struct stat info {};
    if (path.empty() || ::stat(text::WideToUtf8(path).c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

IoError RealSystem::Rename(const std::wstring& from, const std::wstring& to) {
    if (from.empty() || to.empty())
        return IoError::NotFound;
    if (std::rename(text::WideToUtf8(from).c_str(), text::WideToUtf8(to).c_str()) != 0)
        return posix::fromErrno(errno);
    return IoError::None;
}

bool RealSystem::MayWrite(const std::wstring& path) {
    const std::string native = text::WideToUtf8(path);
    struct stat info {};
    if (path.empty() || ::stat(native.c_str(), &info) != 0)
        return true;
    return (info.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0;
}

bool PathsIgnoreCase() {
    return false;
}

} // namespace os
} // namespace TarvoSDK
