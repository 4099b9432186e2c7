// A cross-process lock that belongs to a file: every process and thread that names the file,
// in whatever spelling (relative, through a linked folder, with "..", on Windows also "\\?\",
// 8.3 short names, substituted drives, junctions and any case), from whatever working folder
// and environment, gets the same lock. It never creates, opens or locks the file itself
// (except the writer lock of a file with several hard links, below). A holder that dies
// releases it.
//
// POSIX: flock on a hidden lock file beside the file, made on first use and never deleted, so
// that every user who may write the file and its folder shares it. Windows: a named mutex in
// the session namespace, named after the identity of the file's folder and its name folded as
// Windows compares names.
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

    // Waits at most `timeoutMilliseconds` (kWaitForever: without limit) for the lock of the
    // file `path` (relative paths count from the current folder; the engine passes the file
    // that it replaces, its symbolic links resolved). Failed when no lock can be made: the
    // folder is missing or may not be searched; on POSIX also when the path names a folder or
    // a device (no lock file is made beside those), or when the lock file cannot be made or
    // opened, or is not a regular file.
    //
    // The writer lock of a file with more than one hard link also locks the file's identity
    // (POSIX: a record lock of the open file on one byte far past its end, which the flock
    // that this library's readers and in-place rewrite take of the file never meets; Windows:
    // a mutex named after its file index), so that writers through any of its names exclude
    // each other while the file is rewritten in place.
    LockResult Acquire(LockPurpose purpose, const std::wstring& path,
                       std::uint32_t timeoutMilliseconds);
    void Release();
    bool Held() const;

    // After an Acquire: false when the lock shows that every holder since it came to be let it
    // go alive, so that no holder died in the middle of its work (Windows: the mutex existed
    // already and was not abandoned); true when it may have been otherwise, or cannot tell
    // (POSIX: an flock keeps no such record).
    bool LastHolderMayHaveDied() const;

    // After an Acquire of the writer lock: the number of names (hard links) that the file had
    // when the lock counted them, the lock held; 0 when it did not count them (POSIX) or could
    // not (no such file).
    std::uint32_t FileLinksCounted() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace os
} // namespace TarvoSDK
