// Baselines of the benchmarks: the plain system calls that the engine is measured against, and
// the system's own profile functions where they exist (Windows).
#pragma once

#include <string>

namespace tarvo_bench {

// One file-status system call on `path` (POSIX: stat on a path converted beforehand;
// Windows: GetFileAttributesExW). False when it fails.
class StatCall {
public:
    explicit StatCall(const std::wstring& path);
    bool operator()() const;

private:
    std::wstring wide_;
    std::string native_;
};

// The floor of reading a file: open it, read all of its bytes into a new buffer, close it (and
// free the buffer). The number of bytes read, or -1 when a step fails.
long long ReadFileBytes(const std::wstring& path);

// The floor of a durable replace, made of plain system calls: `bytes` written to a new
// temporary file beside `path`, flushed to the disk, renamed over `path`, and (POSIX) the
// folder flushed so that the rename is on the disk too; Windows renames with
// MOVEFILE_WRITE_THROUGH instead, as it has no flush of a folder. False when a step fails.
bool ReplaceDurably(const std::wstring& path, const std::string& bytes);

// Writes everything that any program left pending to the disks (POSIX: sync), so that the
// next flush pays for its own writes only; on a journalling file system a flush also commits
// what others changed before. Windows has no such call for an unprivileged program: nothing.
void FlushFileSystems();

// The system's profile functions (Windows only).
bool SystemProfileAvailable();
unsigned long SystemGetString(const wchar_t* section, const wchar_t* key, const wchar_t* dflt,
                              wchar_t* buffer, unsigned long size, const wchar_t* file);
int SystemWriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      const wchar_t* file);

} // namespace tarvo_bench
