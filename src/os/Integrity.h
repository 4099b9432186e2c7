// The process's integrity level.
#pragma once

namespace TarvoSDK {
namespace os {

// True when the process runs below medium integrity (Windows); always false on POSIX.
bool ProcessRunsAtLowIntegrity();

} // namespace os
} // namespace TarvoSDK
