// Platform services that some tests and probes need, with the same names on both platforms:
// what the platform cannot do reports false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo_test {
namespace platform {

// Keeps the system from showing error dialogs (Windows: SetErrorMode), for programs that are
// not GoogleTest programs; nothing to do on POSIX.
void SuppressErrorDialogs();

// POSIX process controls (false on Windows).
bool HasPosixProcessControls();
bool RunningAsRoot();
// Makes this process run as the user and group `id` (POSIX, as root).
bool BecomeUser(std::uint32_t id);
// Makes this process run as user `user` of group `group`, with no other groups (POSIX, as root).
bool BecomeUser(std::uint32_t user, std::uint32_t group);
// Changes the owner of `path` (POSIX).
bool ChangeOwner(const std::string& path, std::uint32_t id);
// Changes the owner and the group of `path` (POSIX).
bool ChangeOwner(const std::string& path, std::uint32_t user, std::uint32_t group);
// True when an exclusive flock of the existing file `path` can be had at once, as another
// process would try it (POSIX; the lock is let go again).
bool CanLockFile(const std::string& path);
// Limits the size of files that this process may write (RLIMIT_FSIZE). SIGXFSZ keeps its
// default action, which ends a process that writes past the limit.
bool LimitFileSize(std::uint64_t bytes);
// Limits the address space of this process to what it has now plus `extraBytes`
// (RLIMIT_AS), so that an allocation beyond that fails. False where this cannot be done:
// Windows, systems without /proc/self/statm, and builds with a sanitizer, which reserves
// address space far beyond any such limit.
bool LimitAddressSpace(std::uint64_t extraBytes);

// Mounts a tmpfs with `options` (such as "size=64k") at the folder `path`, in a mount
// namespace of this process's own (inside a user namespace of its own when not root), so that
// no other process sees it. Only for a process with one thread. False where the system does
// not allow it (Windows, a kernel or container without these namespaces).
bool MountPrivateTmpfs(const std::string& path, const std::string& options);

// A path in `folder` that names the null device rather than a file (Windows: "nul.ini";
// POSIX: /dev/null).
std::wstring NullDevicePath(const std::wstring& folder);

// Opens `path` as another program might and keeps it open until the result is destroyed:
// sharing reading and writing but not deletion (Windows, where this stops a rename over the
// file), or with `readOnlySharing` sharing reading only. Null where this means nothing (POSIX).
std::shared_ptr<void> HoldOpen(const std::wstring& path, bool readOnlySharing);
// Opens `path` sharing nothing with anyone, as a program that locks the file may (Windows).
// Null on POSIX, where opening a file never keeps others from it.
std::shared_ptr<void> HoldOpenWithoutSharing(const std::wstring& path);

// The calling thread's last error (Windows: GetLastError and SetLastError; POSIX: errno).
unsigned long ThreadLastError();
void SetThreadLastError(unsigned long code);

// The 8.3 short form of the existing `path` (Windows: GetShortPathNameW); empty where the
// system gives none.
std::wstring ShortPath(const std::wstring& path);

// The access rules of the file `path` in the system's text form (Windows: the SDDL text of its
// DACL, with its protection); empty where files have none (POSIX) or they cannot be read.
std::wstring AccessRules(const std::wstring& path);
// Gives the file `path` the access rules of the SDDL text `rules` ("D:..."); false on POSIX.
bool SetAccessRules(const std::wstring& path, const std::wstring& rules);

// Waits at most `timeoutMilliseconds` for a watch's poll handle (a descriptor on POSIX, an
// event handle on Windows) to be ready; true when it is.
bool WaitForHandle(std::intptr_t handle, int timeoutMilliseconds);

// Descriptors (POSIX: entries of /proc/self/fd) or handles (Windows: GetProcessHandleCount)
// that the process holds open, and its threads (Linux: /proc/self/task; elsewhere 0).
std::size_t OpenHandleCount();
std::size_t ThreadCount();

// Sends the interrupt of a terminal (SIGINT) to process `id` (POSIX; false on Windows).
bool Interrupt(std::int64_t id);

// The system's own profile functions (Windows only; under Wine those of Wine).
namespace reference {
bool Available();
unsigned long GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                        wchar_t* buffer, unsigned long size, const wchar_t* file);
unsigned long GetSectionNames(wchar_t* buffer, unsigned long size, const wchar_t* file);
int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                const wchar_t* file);
} // namespace reference

} // namespace platform
} // namespace tarvo_test
