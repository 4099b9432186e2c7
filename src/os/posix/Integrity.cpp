// POSIX: there are no integrity levels.
#include "os/Integrity.h"

namespace TarvoSDK {
namespace os {

bool ProcessRunsAtLowIntegrity() { return false; }

} // namespace os
} // namespace TarvoSDK
