// The part of the named locks that stays inside the process, shared by both OS halves: the
// names of the locks that this process holds, and the deadline of a wait. A second holder in
// this process waits here before it asks the system, so that a lock excludes two holders of
// one process whatever the system's primitive does within a process (a Windows mutex may be
// taken again by the thread that owns it; flock emulated with record locks, as NFS clients do,
// does not keep two threads of one process apart).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "os/NamedLock.h"

namespace TarvoSDK {
namespace os {

// The end of a wait of `timeoutMilliseconds` from construction (kWaitForever: none).
class LockDeadline {
public:
    explicit LockDeadline(std::uint32_t timeoutMilliseconds)
        : forever_(timeoutMilliseconds == kWaitForever),
          end_(Clock::now() + std::chrono::milliseconds(forever_ ? 0 : timeoutMilliseconds)) {}

    bool Forever() const { return forever_; }

    // Milliseconds left, 0 once the deadline has passed; kWaitForever for a wait without one.
    std::uint32_t RemainingMilliseconds() const {
        if (forever_)
            return kWaitForever;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<std::uint32_t>(left);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool forever_;
    Clock::time_point end_;
};

class HeldLockNames {
public:
    static HeldLockNames& Instance() {
        static HeldLockNames table;
        return table;
    }

    // Waits until no holder in this process has `name`, then marks it held. False when the
    // deadline came first.
    bool Take(const std::wstring& name, const LockDeadline& deadline) {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto free = [&] { return held_.count(name) == 0; };
        if (deadline.Forever()) {
            freed_.wait(guard, free);
        } else if (!freed_.wait_for(
                       guard, std::chrono::milliseconds(deadline.RemainingMilliseconds()), free)) {
            return false;
        }
        held_.insert(name);
        return true;
    }

    void Give(const std::wstring& name) {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            held_.erase(name);
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::set<std::wstring> held_;
};

} // namespace os
} // namespace TarvoSDK
