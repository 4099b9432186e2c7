// The exported interrupt catcher, on the system's.
#include "tarvoutil/Interrupt.h"

#include "os/System.h"

namespace TarvoSDK {
namespace Util {

struct InterruptCatcher::Impl {
    // Taken when the object is constructed and released with it. Null means that the system gave
    // no catcher, which Installed and WaitFor test for.
    std::unique_ptr<os::InterruptCatcher> catcher = os::Current().CatchInterrupt();
};

InterruptCatcher::InterruptCatcher() : impl_(std::make_unique<Impl>()) {}
InterruptCatcher::~InterruptCatcher() = default;

bool InterruptCatcher::Installed() const {
    return impl_->catcher != nullptr;
}

InterruptibleWait InterruptCatcher::WaitFor(std::intptr_t handle) {
    if (!impl_->catcher)
        return InterruptibleWait::Failed;
    // Translates the OS layer's enum to the exported one case by case, so neither depends on the
    // other's numeric values.
    switch (impl_->catcher->WaitFor(handle)) {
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
