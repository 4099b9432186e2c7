// POSIX: errno is left as the caller had it; there is no last error to report a reason in.
#include <cerrno>

#include "os/RealSystem.h"

namespace TarvoSDK {
namespace os {

std::uint32_t RealSystem::ThreadLastError() {
    return static_cast<std::uint32_t>(errno);
}

void RealSystem::EndCallLastError(std::uint32_t saved, std::optional<LastError>) {
    errno = static_cast<int>(saved);
}

bool RealSystem::FolderOnPathMissing(const std::wstring&) {
    return false;
}

} // namespace os
} // namespace TarvoSDK
