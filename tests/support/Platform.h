// Platform services that some tests and probes need, with the same names on both platforms:
// what the platform cannot do reports false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvo_test {
namespace platform {

// POSIX process controls (false on Windows).
bool HasPosixProcessControls();
bool RunningAsRoot();
// Makes this process run as the user and group `id` (POSIX, as root).
bool BecomeUser(std::uint32_t id);
// Changes the owner of `path` (POSIX).
bool ChangeOwner(const std::string& path, std::uint32_t id);
// Limits the size of files that this process may write (RLIMIT_FSIZE). SIGXFSZ keeps its
// default action, which ends a process that writes past the limit.
bool LimitFileSize(std::uint64_t bytes);

// A path in `folder` that names the null device rather than a file (Windows: "nul.ini";
// POSIX: /dev/null).
std::wstring NullDevicePath(const std::wstring& folder);

// Opens `path` as another program might and keeps it open until the result is destroyed:
// sharing reading and writing but not deletion (Windows, where this stops a rename over the
// file), or with `readOnlySharing` sharing reading only. Null where this means nothing (POSIX).
std::shared_ptr<void> HoldOpen(const std::wstring& path, bool readOnlySharing);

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
