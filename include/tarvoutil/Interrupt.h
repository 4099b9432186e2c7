// The user's interrupt of a command-line program that waits for something until it is
// interrupted: Ctrl+C (POSIX: also SIGTERM and SIGHUP; Windows: also Ctrl+Break and the
// closing of the console).
#pragma once

#include <cstdint>
#include <memory>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

enum class InterruptibleWait : std::uint8_t { Ready, Interrupted, Failed };

// While it lives, an interrupt no longer ends the process but the current or next WaitFor.
// One at a time per process; the handlers that were in place come back when it is destroyed.
class TARVOUTIL_API InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // False when the interrupt could not be caught; WaitFor then fails.
    bool Installed() const;

    // Waits until `handle` is ready (POSIX: a readable descriptor; Windows: a signalled
    // event, such as a watch's poll handle) or an interrupt comes, also one that came before.
    InterruptibleWait WaitFor(std::intptr_t handle);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace Util
} // namespace TarvoSDK
