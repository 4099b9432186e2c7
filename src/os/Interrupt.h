// The user's interrupt of a command-line program that waits for something until it comes:
// Ctrl+C (POSIX: SIGINT, SIGTERM and SIGHUP as well; Windows: Ctrl+Break and the closing of the
// console too).
#pragma once

#include <cstdint>

namespace TarvoSDK {
namespace os {

enum class InterruptibleWait : std::uint8_t { Ready, Interrupted, Failed };

// While it lives, an interrupt no longer ends the process: it ends WaitFor instead. One at a
// time per process; the handlers that were in place come back when it is destroyed.
// System::CatchInterrupt makes it.
class InterruptCatcher {
public:
    virtual ~InterruptCatcher() = default;

    // Waits until `handle` is ready (a descriptor readable, POSIX; an event signalled,
    // Windows) or an interrupt comes (also one that came before the call).
    virtual InterruptibleWait WaitFor(std::intptr_t handle) const = 0;
};

} // namespace os
} // namespace TarvoSDK
