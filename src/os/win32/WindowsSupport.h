// Windows: the one header that includes <windows.h>, with the handle wrappers of the OS layer.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

namespace TarvoSDK {
namespace os {
namespace win32 {

// Owns a kernel handle; closes it on destruction. Null and INVALID_HANDLE_VALUE mean "none".
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// Frees a block from LocalAlloc (CommandLineToArgvW, FormatMessageW) on destruction.
class ScopedLocalFree {
public:
    explicit ScopedLocalFree(void* block) : block_(block) {}
    ~ScopedLocalFree() {
        if (block_)
            ::LocalFree(block_);
    }
    ScopedLocalFree(const ScopedLocalFree&) = delete;
    ScopedLocalFree& operator=(const ScopedLocalFree&) = delete;

private:
    void* block_;
};

// The file index of an open file or folder, which with the volume makes its identity.
// GetFileInformationByHandle would give it too, with the volume's serial number, which costs a
// query of the volume each time (most of a millisecond under Wine).
inline bool FileIndexOf(HANDLE handle, std::uint64_t& index) {
    struct InternalInformation {
        LARGE_INTEGER IndexNumber;
    };
    struct StatusBlock {
        union {
            LONG Status;
            PVOID Pointer;
        };
        ULONG_PTR Information;
    };
    using Query = LONG(WINAPI*)(HANDLE, StatusBlock*, PVOID, ULONG, int);
    constexpr int kFileInternalInformation = 6;
    static const Query query = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<Query>(
                           reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationFile")))
                     : nullptr;
    }();
    InternalInformation info{};
    StatusBlock block{};
    if (!query || query(handle, &block, &info, sizeof info, kFileInternalInformation) < 0)
        return false;
    index = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
    return true;
}

// Calls `fill(buffer, size)` with growing buffers until the text fits; `fill` returns the
// characters written, or a value >= size when the buffer was too small, or 0 on failure.
template <typename Fill>
std::wstring ReadGrowing(Fill fill, DWORD initial = 260) {
    std::wstring buffer(initial, L'\0');
    for (int round = 0; round < 16; ++round) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = fill(&buffer[0], size);
        if (n == 0)
            return {};
        if (n < size) {
            buffer.resize(n);
            return buffer;
        }
        buffer.assign(static_cast<std::size_t>(size) * 2 > n ? static_cast<std::size_t>(size) * 2
                                                             : static_cast<std::size_t>(n) + 1,
                      L'\0');
    }
    return {};
}

} // namespace win32
} // namespace os
} // namespace TarvoSDK
