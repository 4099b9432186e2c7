// A cross-process lock named after a file path. It never creates, opens or locks the file it
// is named after. POSIX: flock on a never-deleted lock file in a private per-user folder;
// Windows: a named mutex in the session namespace. A holder that dies releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TarvoSDK {
namespace os {

// Locks of different purposes have different names for the same path, so a thread holding one
// can take the other.
enum class LockPurpose : std::uint8_t { EngineWriter, FileMutex };

enum class LockResult : std::uint8_t { Acquired, TimedOut, Failed };

constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// Exclusive between all holders: processes, threads, and two objects in one thread (it is not
// reentrant). On Windows the thread that acquired it must release it.
class NamedLock {
public:
    NamedLock();
    ~NamedLock(); // releases
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Waits at most `timeoutMilliseconds` (kWaitForever: without limit) for the lock of
    // `path` (made absolute; relative paths count from the current folder).
    LockResult Acquire(LockPurpose purpose, const std::wstring& path,
                       std::uint32_t timeoutMilliseconds);
    void Release();
    bool Held() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace os
} // namespace TarvoSDK
