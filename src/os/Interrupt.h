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
class InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // False when the interrupt could not be caught (then WaitFor fails).
    bool Installed() const { return installed_; }

    // Waits until `handle` is ready (a descriptor readable, POSIX; an event signalled,
    // Windows) or an interrupt comes (also one that came before the call).
    InterruptibleWait WaitFor(std::intptr_t handle) const;

private:
    bool installed_ = false;
};

} // namespace os
} // namespace TarvoSDK
