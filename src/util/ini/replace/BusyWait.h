// Waiting out a file that another program has open for a moment.
#pragma once

#include <chrono>
#include <thread>

#include "os/Files.h"

namespace TarvoSDK {
namespace ini {

// A pause between two tries of an operation that found a file busy: the first tries only give
// up the processor (another program's write of a settings file takes well under a
// millisecond), later ones wait a millisecond.
inline void PauseBeforeRetry(int round) {
    if (round < 16)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Calls `attempt` until it returns anything but Busy, or until `patience` has passed; returns
// its last result.
template <typename Attempt>
os::IoError RetryWhileBusy(std::chrono::milliseconds patience, Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int round = 0;; ++round) {
        const os::IoError error = attempt();
        if (error != os::IoError::Busy || std::chrono::steady_clock::now() >= deadline)
            return error;
        PauseBeforeRetry(round);
    }
}

} // namespace ini
} // namespace TarvoSDK
