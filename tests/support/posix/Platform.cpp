// POSIX: platform services for tests and probes.
#include "tests/support/Platform.h"

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvo_test {
namespace platform {

bool HasPosixProcessControls() { return true; }

bool RunningAsRoot() { return ::geteuid() == 0; }

bool BecomeUser(std::uint32_t id) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(id)) == 0 &&
           ::setuid(static_cast<uid_t>(id)) == 0;
}

bool ChangeOwner(const std::string& path, std::uint32_t id) {
    return ::chown(path.c_str(), static_cast<uid_t>(id), static_cast<gid_t>(id)) == 0;
}

bool LimitFileSize(std::uint64_t bytes) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

std::wstring NullDevicePath(const std::wstring&) { return L"/dev/null"; }

std::shared_ptr<void> HoldOpen(const std::wstring&, bool) { return nullptr; }

namespace reference {
bool Available() { return false; }
unsigned long GetString(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*, unsigned long,
                        const wchar_t*) {
    return 0;
}
unsigned long GetSectionNames(wchar_t*, unsigned long, const wchar_t*) { return 0; }
int WriteString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }
} // namespace reference

} // namespace platform
} // namespace tarvo_test
