// Baselines of the benchmarks: the raw system calls that the engine is measured against, and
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

// The system's profile functions (Windows only).
bool SystemProfileAvailable();
unsigned long SystemGetString(const wchar_t* section, const wchar_t* key, const wchar_t* dflt,
                              wchar_t* buffer, unsigned long size, const wchar_t* file);
int SystemWriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      const wchar_t* file);

} // namespace tarvo_bench
