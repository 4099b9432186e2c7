// How long an operation that another program's open handle refuses is tried again (Windows:
// scanners and indexers hold files for a moment; SQLite's os_win.c does the same). The one
// place of these policies: the Windows half uses them for its own calls, and callers of the
// System use them for theirs (the validation's renames). An attempt returns its IoError;
// SharingViolation means "try again".
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "os/Files.h"

namespace TarvoSDK {
namespace os {

// A bounded number of tries with a growing pause, about 0.3 s in all.
template <typename Attempt> IoError RetryWhileShared(Attempt attempt) {
    auto pause = std::chrono::milliseconds(2);
    for (int round = 0;; ++round) {
        const IoError error = attempt();
        if (error != IoError::SharingViolation || round >= 8)
            return error;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

// The rename that puts a new file in place is refused while any program has the old file open,
// even one that allows deletion (readers of this library in other processes do; those of this
// process stand aside, see util/ini/ReplaceGate.h). Such readers hold the file for a moment
// only, so the rename is tried again often, for about half a second (as long as other
// operations wait for a scanner), to land in a pause between them before the non-atomic
// rewrite in place is the only way left. The first tries only give up the processor, later
// ones wait a millisecond.
template <typename Attempt> IoError RetryRenameWhileHeld(Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int round = 0;; ++round) {
        const IoError error = attempt();
        if (error != IoError::SharingViolation || std::chrono::steady_clock::now() >= deadline)
            return error;
        if (round < 16)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace os
} // namespace TarvoSDK
