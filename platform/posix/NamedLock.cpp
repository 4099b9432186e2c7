// POSIX: named locks are flock locks on never-deleted files in a private per-user folder.
//
// flock (not fcntl record locks) because a record lock is dropped when any descriptor of the
// file is closed anywhere in the process, and because flock locks of two descriptors exclude
// each other even within one process.
#include "platform/os/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/Environment.h"
#include "platform/text/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

std::string environmentPath(const wchar_t* name) {
    const auto value = GetEnvironmentValue(name);
    if (!value || value->empty() || (*value)[0] != L'/')
        return {};
    return text::WideToUtf8(*value);
}

bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

// Creates `path` and its missing parents (parents with the usual 0755, less the umask).
bool makeFolders(const std::string& path, mode_t leafMode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), 0755))
        return false;
    return ::mkdir(path.c_str(), leafMode) == 0 || errno == EEXIST;
}

std::string privateFolderBelow(const std::string& base) {
    if (base.empty())
        return {};
    std::string folder = base + "/tarvo-locks";
    if (!makeFolders(folder, 0700) || !isPrivateFolder(folder))
        return {};
    return folder;
}

// $XDG_RUNTIME_DIR/tarvo-locks, else tarvo-locks in the user's cache folder, else a folder of
// this user's own in the temporary folder.
std::string lockFolder() {
    std::string folder;
    const std::string runtime = environmentPath(L"XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.empty() && ::stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        folder = privateFolderBelow(runtime);
    if (folder.empty()) {
        std::string cache = environmentPath(L"XDG_CACHE_HOME");
        if (cache.empty()) {
            const std::string home = environmentPath(L"HOME");
            if (!home.empty())
                cache = home + "/.cache";
        }
        folder = privateFolderBelow(cache);
    }
    if (folder.empty()) {
        // A user without a home: a folder of this user's own in the temporary folder.
        std::error_code error;
        const std::string tmp = (std::filesystem::temp_directory_path(error) /
                                 ("tarvo-locks-" + std::to_string(::geteuid())))
                                    .string();
        if (!error && (::mkdir(tmp.c_str(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(tmp))
            folder = tmp;
    }
    return folder;
}

// The absolute path with its folder resolved (the leaf itself is not followed, so the lock
// does not depend on whether the file exists).
std::string lockKey(const std::wstring& path) {
    std::string key = text::WideToUtf8(path);
    if (key.empty() || key[0] != '/') {
        std::string cwd(PATH_MAX, '\0');
        if (::getcwd(cwd.data(), cwd.size())) {
            cwd.resize(cwd.find('\0'));
            key = cwd.append("/").append(key);
        }
    }
    const std::size_t slash = key.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : key.substr(0, slash);
    const std::string leaf = key.substr(slash + 1);
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        std::string real(resolved);
        std::free(resolved);
        key = (real == "/" ? std::string() : real) + "/" + leaf;
    }
    return key;
}

std::uint64_t fnv1a(const std::string& data, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const char c : data) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

} // namespace

struct NamedLock::Impl {
    int fd = -1;
};

NamedLock::NamedLock() : impl_(new Impl) {}

NamedLock::~NamedLock() { Release(); }

bool NamedLock::Held() const { return impl_->fd >= 0; }

LockResult NamedLock::Acquire(LockPurpose purpose, const std::wstring& path,
                              std::uint32_t timeoutMilliseconds) {
    Release();
    const std::string folder = lockFolder();
    if (folder.empty() || path.empty())
        return LockResult::Failed;
    const std::string key = lockKey(path);
    const std::string file = folder + "/" + (purpose == LockPurpose::EngineWriter ? "w-" : "m-") +
                             hex(fnv1a(key, 0xCBF29CE484222325ull)) +
                             hex(fnv1a(key, 0x84222325CBF29CE4ull)) + ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return LockResult::Failed;
    // An entry that is not a file of this user's (made by another user while the folder was
    // open to others) is no lock of ours: refused, like a link, rather than trusted.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return LockResult::Failed;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const bool forever = timeoutMilliseconds == kWaitForever;
        if (::flock(fd, forever ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {
            impl_->fd = fd;
            return LockResult::Acquired;
        }
        if (errno == EINTR)
            continue;
        if (forever || errno != EWOULDBLOCK) {
            ::close(fd);
            return LockResult::Failed;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            ::close(fd);
            return LockResult::TimedOut;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

void NamedLock::Release() {
    if (impl_->fd >= 0) {
        ::flock(impl_->fd, LOCK_UN);
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

} // namespace os
} // namespace TarvoSDK
