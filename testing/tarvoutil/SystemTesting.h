// Test seam of tarvoutil: the system that its OS layer uses (os/System.h), which every library
// on tarvoutil reaches through it. For tests that link tarvoutil as a shared library; tests of
// its inner parts use os::ScopedSystem directly. Not installed.
#pragma once

#include "os/System.h"
#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {
namespace SystemTesting {

// tarvoutil's real system, for a test's wrapper to pass calls on to.
TARVOUTIL_API os::System& RealSystem();

// Puts `replacement` in place of the system that tarvoutil uses; returns the one it replaced.
TARVOUTIL_API os::System* Install(os::System* replacement);

// `replacement` in place while the object lives; the previous system back when it ends.
class ScopedSystem {
public:
    explicit ScopedSystem(os::System& replacement)
        : previous_(SystemTesting::Install(&replacement)) {}
    ~ScopedSystem() { SystemTesting::Install(previous_); }
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

private:
    os::System* previous_;
};

} // namespace SystemTesting
} // namespace Util
} // namespace TarvoSDK
