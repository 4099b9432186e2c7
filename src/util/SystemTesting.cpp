// The test seam of the system that tarvoutil's OS layer uses.
#include "tarvoutil/SystemTesting.h"

namespace TarvoSDK {
namespace Util {
namespace SystemTesting {

os::System& RealSystem() {
    return os::Real();
}

os::System* Install(os::System* replacement) {
    return os::Install(replacement);
}

} // namespace SystemTesting
} // namespace Util
} // namespace TarvoSDK
