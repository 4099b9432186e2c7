// POSIX: there are no integrity levels.
#include "os/RealSystem.h"

namespace TarvoSDK {
namespace os {

bool RealSystem::ProcessRunsAtLowIntegrity() {
    return false;
}

} // namespace os
} // namespace TarvoSDK
