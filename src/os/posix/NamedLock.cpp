// POSIX: a named lock is an flock lock on a hidden lock file beside the file it is named after,
// ".NAME.lock" for the engine's writer lock and ".NAME.mutex" for FileMutexObject.
//
// flock (not fcntl record locks) because a record lock is dropped when any descriptor of the
// file is closed anywhere in the process, and because flock locks of two descriptors exclude
// each other even within one process.
//
// Beside the file, every process that reaches the folder finds the same lock file, whatever its
// environment, working folder, user or spelling of the path. The lock file is never deleted:
// the holder of a deleted one and a newcomer who made a new one would both hold "the" lock.
// Whoever may write the file may open its lock file; whoever may only read the file may not,
// so that readers cannot hold writers up.
#include "os/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "os/HeldLockNames.h"
#include "os/posix/Descriptor.h"
#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

using posix::Descriptor;

// Never through a symbolic link, never as a controlling terminal, and without waiting for a
// writer when a FIFO stands in the place of the file.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

// Attempts at opening a lock file that others make, remove or replace meanwhile.
constexpr int kAttempts = 8;

// Read and write for the owner, and for the group and others where a file of `fileMode` lets
// them write.
mode_t lockFileMode(mode_t fileMode) {
    mode_t mode = S_IRUSR | S_IWUSR;
    if (fileMode & S_IWGRP)
        mode |= S_IRGRP | S_IWGRP;
    if (fileMode & S_IWOTH)
        mode |= S_IROTH | S_IWOTH;
    return mode;
}

// Makes the lock file of `file` with the file's owner, group and permissions. While the file does
// not exist, the lock file gets what the new file will get: this user, the folder's usual group
// and 0666 less the umask (whose write bits show through the 0622 it is made with). Until its
// owner and permissions are set it is open to no one who may not open it afterwards.
Descriptor createLockFile(const std::string& lockPath, const std::string& file) {
    struct stat info {};
    const bool existing = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    Descriptor fd(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, existing ? 0600 : 0622));
    if (!fd.valid())
        return fd;
    if (existing) {
        // The owner where this user may give the file away (root); else at least the group.
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd.get(), info.st_uid, info.st_gid) != 0)
            (void)!::fchown(fd.get(), static_cast<uid_t>(-1), info.st_gid);
    } else if (::fstat(fd.get(), &info) != 0) {
        return Descriptor();
    }
    (void)!::fchmod(fd.get(), lockFileMode(info.st_mode));
    return fd;
}

// The lock file at `lockPath`, opened read-write, or read-only where only that is allowed
// (flock works on either), and made when missing; `info` receives its status. Invalid when it
// cannot be opened or is no regular file. A lock file that refuses this user is tried again
// for 30 milliseconds: its maker gives it its owner and permissions just after making it.
Descriptor openLockFile(const std::string& lockPath, const std::string& file, struct stat& info) {
    auto pause = std::chrono::milliseconds(1);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Descriptor fd(::open(lockPath.c_str(), O_RDWR | kOpenFlags));
        if (!fd.valid() && errno == EACCES)
            fd.reset(::open(lockPath.c_str(), O_RDONLY | kOpenFlags));
        if (!fd.valid() && errno == ENOENT)
            fd = createLockFile(lockPath, file);
        if (fd.valid()) {
            if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
                return Descriptor();
            return fd;
        }
        if (errno == EACCES && pause <= std::chrono::milliseconds(16)) {
            std::this_thread::sleep_for(pause);
            pause *= 2;
        } else if (errno != EEXIST && errno != ENOENT) {
            // EEXIST, ENOENT: another process made the file first, or it went away again.
            return fd;
        }
    }
    return Descriptor();
}

// True while `lockPath` names the file whose status was `opened` (not removed or replaced
// since).
bool stillNamed(const std::string& lockPath, const struct stat& opened) {
    struct stat named {};
    return ::lstat(lockPath.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// How a descriptor is locked: flock of the whole file, or a record lock of the open file
// description on one byte far beyond the end of any settings file.
enum class LockKind : std::uint8_t { Flock, Record };

// The byte that the record lock of a file with several hard links covers. Readers and the
// in-place rewrite of this library flock the file itself; a record lock and an flock never
// stand in each other's way (Linux keeps them apart), so a writer who holds this one can
// still rewrite the file.
constexpr off_t kLinkedRecord = static_cast<off_t>(1) << 62;

// One attempt at an exclusive lock of `fd`, waiting when `wait`.
bool tryLock(int fd, LockKind kind, bool wait) {
    if (kind == LockKind::Flock)
        return ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0;
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_start = kLinkedRecord;
    record.l_len = 1;
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &record) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        errno = EWOULDBLOCK;
    return false;
}

// Waits until `deadline` for an exclusive lock of `fd`.
LockResult lockDescriptor(const Descriptor& fd, const LockDeadline& deadline,
                          LockKind kind = LockKind::Flock) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (tryLock(fd.get(), kind, deadline.Forever()))
            return LockResult::Acquired;
        if (errno == EINTR)
            continue;
        if (deadline.Forever() || errno != EWOULDBLOCK)
            return LockResult::Failed;
        const std::uint32_t left = deadline.RemainingMilliseconds();
        if (left == 0)
            return LockResult::TimedOut;
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(left)));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

// One flock of a NamedLock with its name in this process's table.
struct HeldPart {
    Descriptor fd;
    std::wstring name;

    bool held() const { return fd.valid(); }

    // Keeps `locked` (already locked) under `lockName`, which this process's table holds.
    void keep(Descriptor locked, std::wstring lockName) {
        fd = std::move(locked);
        name = std::move(lockName);
    }

    void release() {
        if (!fd.valid())
            return;
        // Closing the descriptor ends a record lock of its open file description as well.
        ::flock(fd.get(), LOCK_UN);
        fd.reset();
        HeldLockNames::Instance().Give(name);
    }
};

// The lock file `lockPath` of `file`, under `name` in this process's table. The table comes
// first, so that this process never has a second descriptor of a lock file that it holds (on
// NFS, whose clients emulate flock with record locks, closing it would drop the lock).
LockResult lockBeside(HeldPart& part, const std::wstring& name, const std::string& lockPath,
                      const std::string& file, const LockDeadline& deadline) {
    if (!HeldLockNames::Instance().Take(name, deadline))
        return LockResult::TimedOut;
    LockResult result = LockResult::Failed;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat opened {};
        Descriptor fd = openLockFile(lockPath, file, opened);
        if (!fd.valid())
            break;
        result = lockDescriptor(fd, deadline);
        if (result != LockResult::Acquired)
            break;
        if (stillNamed(lockPath, opened)) {
            part.keep(std::move(fd), name);
            return LockResult::Acquired;
        }
        // Removed or replaced by another program while this one waited: the lock is the file
        // that is there now.
        result = LockResult::Failed;
    }
    HeldLockNames::Instance().Give(name);
    return result;
}

// For a regular `file` with more than one hard link: a record lock of the file itself, which
// all its names share. `info` is the file's status (its mode 0: missing). Acquired also when the
// file has one name or none (nothing more to lock).
LockResult lockLinkedFile(HeldPart& part, const std::string& file, struct stat info,
                          const LockDeadline& deadline) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!S_ISREG(info.st_mode) || info.st_nlink < 2)
            return LockResult::Acquired;
        const std::wstring name =
            L"i:" + std::to_wstring(info.st_dev) + L":" + std::to_wstring(info.st_ino);
        if (!HeldLockNames::Instance().Take(name, deadline))
            return LockResult::TimedOut;
        // A record lock for writing needs a descriptor open for writing; who may not write the
        // file cannot rewrite it either.
        Descriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat opened {};
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
            HeldLockNames::Instance().Give(name);
            return LockResult::Failed;
        }
        if (opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
            const LockResult result = lockDescriptor(fd, deadline, LockKind::Record);
            if (result == LockResult::Acquired)
                part.keep(std::move(fd), name);
            else
                HeldLockNames::Instance().Give(name);
            return result;
        }
        // Replaced since its status was taken: lock the file that is there now.
        HeldLockNames::Instance().Give(name);
        info = opened;
    }
    return LockResult::Failed;
}

} // namespace

struct NamedLock::Impl {
    HeldPart beside;
    HeldPart linked;
};

NamedLock::NamedLock() : impl_(new Impl) {}

NamedLock::~NamedLock() {
    Release();
}

bool NamedLock::Held() const {
    return impl_->beside.held();
}

LockResult NamedLock::Acquire(LockPurpose purpose, const std::wstring& path,
                              std::uint32_t timeoutMilliseconds) {
    Release();
    const LockDeadline deadline(timeoutMilliseconds);
    const std::string file = text::WideToUtf8(path);
    const std::size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? file : file.substr(slash + 1);
    struct stat folderInfo {};
    if (leaf.empty() || ::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return LockResult::Failed;
    // A folder or a device in the place of the file gets no lock file beside it (no
    // "/dev/.null.lock"); nothing could be written there anyway.
    struct stat fileInfo {};
    if (::stat(file.c_str(), &fileInfo) != 0)
        fileInfo = {};
    else if (!S_ISREG(fileInfo.st_mode))
        return LockResult::Failed;
    const bool writer = purpose == LockPurpose::EngineWriter;
    const std::string lockPath = (slash == std::string::npos ? std::string() : folder) + "." +
                                 leaf + (writer ? ".lock" : ".mutex");
    // The folder's identity and the name in it, as this process's table knows the lock.
    const std::wstring name = (writer ? L"w:" : L"m:") + std::to_wstring(folderInfo.st_dev) + L":" +
                              std::to_wstring(folderInfo.st_ino) + L":" +
                              path.substr(path.find_last_of(L'/') + 1);
    LockResult result = lockBeside(impl_->beside, name, lockPath, file, deadline);
    if (result == LockResult::Acquired && writer) {
        result = lockLinkedFile(impl_->linked, file, fileInfo, deadline);
        if (result != LockResult::Acquired)
            impl_->beside.release();
    }
    return result;
}

bool NamedLock::LastHolderMayHaveDied() const {
    return true;
}

std::uint32_t NamedLock::FileLinksCounted() const {
    return 0; // a status query is one system call here: the caller asks it
}

void NamedLock::Release() {
    impl_->linked.release();
    impl_->beside.release();
}

} // namespace os
} // namespace TarvoSDK
