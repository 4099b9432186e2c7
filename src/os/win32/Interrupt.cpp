// Windows: the interrupt caught by a console control handler that signals an event, which the
// wait waits for beside the caller's handle.
#include "os/RealSystem.h"

#include <memory>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

// A control handler runs on a thread of its own and can reach nothing else; only one catcher
// lives at a time.
HANDLE gInterrupted = nullptr;

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        ::SetEvent(gInterrupted);
        return TRUE;
    default:
        return FALSE;
    }
}

class ControlCatcher final : public InterruptCatcher {
public:
    // False when the console's interrupt could not be caught.
    bool Install() {
        gInterrupted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return gInterrupted != nullptr && ::SetConsoleCtrlHandler(onControl, TRUE) != 0;
    }

    ~ControlCatcher() override {
        ::SetConsoleCtrlHandler(onControl, FALSE);
        if (gInterrupted)
            ::CloseHandle(gInterrupted);
        gInterrupted = nullptr;
    }

    InterruptibleWait WaitFor(std::intptr_t handle) const override;
};

} // namespace

std::unique_ptr<InterruptCatcher> RealSystem::CatchInterrupt() {
    auto catcher = std::make_unique<ControlCatcher>();
    if (!catcher->Install())
        return nullptr;
    return catcher;
}

InterruptibleWait ControlCatcher::WaitFor(std::intptr_t handle) const {
    const HANDLE handles[2] = {gInterrupted, reinterpret_cast<HANDLE>(handle)};
    switch (::WaitForMultipleObjects(2, handles, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
        return InterruptibleWait::Interrupted;
    case WAIT_OBJECT_0 + 1:
        return InterruptibleWait::Ready;
    default:
        return InterruptibleWait::Failed;
    }
}

} // namespace os
} // namespace TarvoSDK
