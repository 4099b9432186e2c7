// Windows: simple questions about files, and renames.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

EntryKind RealSystem::KindOf(const std::wstring& path) {
    if (path.empty())
        return EntryKind::Missing;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return EntryKind::File;
}

std::optional<FileIdentity> RealSystem::IdentityOf(const std::wstring& path) {
    if (path.empty())
        return std::nullopt;
    // Folders need FILE_FLAG_BACKUP_SEMANTICS; no access right is needed to read the identity.
    win32::ScopedHandle handle(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

IoError RealSystem::Rename(const std::wstring& from, const std::wstring& to) {
    if (from.empty() || to.empty())
        return IoError::NotFound;
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
        return win32::IoErrorOf(::GetLastError());
    return IoError::None;
}

bool RealSystem::MayWrite(const std::wstring& path) {
    if (path.empty())
        return true;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool PathsIgnoreCase() {
    return true;
}

} // namespace os
} // namespace TarvoSDK
