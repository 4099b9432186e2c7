// Windows: the thread's last error of the profile functions.
#include "os/RealSystem.h"
#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

std::uint32_t RealSystem::ThreadLastError() {
    return ::GetLastError();
}

void RealSystem::EndCallLastError(std::uint32_t saved, std::optional<LastError> failure) {
    ::SetLastError(failure ? win32::CodeOf(*failure) : saved);
}

bool RealSystem::FolderOnPathMissing(const std::wstring& path) {
    // The status query that found the file missing knew which part was missing; ask again.
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetLastError() == ERROR_PATH_NOT_FOUND;
}

} // namespace os
} // namespace TarvoSDK
