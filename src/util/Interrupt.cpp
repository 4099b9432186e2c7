// The exported interrupt catcher, on the OS layer's.
#include "tarvoutil/Interrupt.h"

#include "os/Interrupt.h"

namespace TarvoSDK {
namespace Util {

struct InterruptCatcher::Impl {
    os::InterruptCatcher catcher;
};

InterruptCatcher::InterruptCatcher() : impl_(std::make_unique<Impl>()) {}
InterruptCatcher::~InterruptCatcher() = default;

bool InterruptCatcher::Installed() const {
    return impl_->catcher.Installed();
}

InterruptibleWait InterruptCatcher::WaitFor(std::intptr_t handle) {
    switch (impl_->catcher.WaitFor(handle)) {
    case os::InterruptibleWait::Ready:
        return InterruptibleWait::Ready;
    case os::InterruptibleWait::Interrupted:
        return InterruptibleWait::Interrupted;
    case os::InterruptibleWait::Failed:
        break;
    }
    return InterruptibleWait::Failed;
}

} // namespace Util
} // namespace TarvoSDK
