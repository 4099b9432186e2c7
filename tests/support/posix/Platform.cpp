// POSIX: platform services for tests and probes.
#include "tests/support/Platform.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): kill() is POSIX, not in <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#endif

namespace tarvo_test {
namespace platform {

void SuppressErrorDialogs() {}

bool HasPosixProcessControls() {
    return true;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

bool BecomeUser(std::uint32_t id) {
    return BecomeUser(id, id);
}

bool BecomeUser(std::uint32_t user, std::uint32_t group) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(group)) == 0 &&
           ::setuid(static_cast<uid_t>(user)) == 0;
}

bool ChangeOwner(const std::string& path, std::uint32_t id) {
    return ChangeOwner(path, id, id);
}

bool ChangeOwner(const std::string& path, std::uint32_t user, std::uint32_t group) {
    return ::chown(path.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0;
}

bool CanLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

bool LimitFileSize(std::uint64_t bytes) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define TARVO_TEST_SANITIZED 1
#endif
#endif

bool LimitAddressSpace(std::uint64_t extraBytes) {
#if defined(TARVO_TEST_SANITIZED) || !defined(__linux__)
    (void)extraBytes;
    return false;
#else
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages))
        return false;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages * static_cast<std::uint64_t>(pageSize) + extraBytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

#if defined(__linux__)
namespace {
bool writeProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}
} // namespace

bool MountPrivateTmpfs(const std::string& path, const std::string& options) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        // As root of a user namespace of its own, mapped to this user.
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("tarvo-test", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}
#else
bool MountPrivateTmpfs(const std::string&, const std::string&) {
    return false;
}
#endif

bool WaitForHandle(std::intptr_t handle, int timeoutMilliseconds) {
    pollfd watched{static_cast<int>(handle), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, timeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (watched.revents & POLLIN) != 0;
}

namespace {

std::size_t entriesOf(const char* folder) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

} // namespace

// The iterator's own descriptor is counted too, the same each time.
std::size_t OpenHandleCount() {
    return entriesOf("/proc/self/fd");
}

std::size_t ThreadCount() {
    return entriesOf("/proc/self/task");
}

bool Interrupt(std::int64_t id) {
    return ::kill(static_cast<pid_t>(id), SIGINT) == 0;
}

std::wstring NullDevicePath(const std::wstring&) {
    return L"/dev/null";
}

std::shared_ptr<void> HoldOpen(const std::wstring&, bool) {
    return nullptr;
}

std::shared_ptr<void> HoldOpenWithoutSharing(const std::wstring&) {
    return nullptr;
}

unsigned long ThreadLastError() {
    return static_cast<unsigned long>(errno);
}
void SetThreadLastError(unsigned long code) {
    errno = static_cast<int>(code);
}
std::wstring ShortPath(const std::wstring&) {
    return {};
}

std::wstring AccessRules(const std::wstring&) {
    return {};
}

bool SetAccessRules(const std::wstring&, const std::wstring&) {
    return false;
}

namespace reference {
bool Available() {
    return false;
}
unsigned long GetString(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*, unsigned long,
                        const wchar_t*) {
    return 0;
}
unsigned long GetSectionNames(wchar_t*, unsigned long, const wchar_t*) {
    return 0;
}
int WriteString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return 0;
}
} // namespace reference

} // namespace platform
} // namespace tarvo_test
