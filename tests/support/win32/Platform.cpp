// Windows: platform services for tests and probes.
#include "tests/support/Platform.h"

#include "os/win32/WindowsSupport.h"

#include <aclapi.h>
#include <sddl.h>

namespace tarvo_test {
namespace platform {

void SuppressErrorDialogs() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

bool HasPosixProcessControls() {
    return false;
}
bool RunningAsRoot() {
    return false;
}
bool BecomeUser(std::uint32_t) {
    return false;
}
bool BecomeUser(std::uint32_t, std::uint32_t) {
    return false;
}
bool ChangeOwner(const std::string&, std::uint32_t) {
    return false;
}
bool ChangeOwner(const std::string&, std::uint32_t, std::uint32_t) {
    return false;
}
bool CanLockFile(const std::string&) {
    return false;
}
bool LimitFileSize(std::uint64_t) {
    return false;
}
bool LimitAddressSpace(std::uint64_t) {
    return false;
}

bool MountPrivateTmpfs(const std::string&, const std::string&) {
    return false;
}

bool WaitForHandle(std::intptr_t handle, int timeoutMilliseconds) {
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle),
                                 static_cast<DWORD>(timeoutMilliseconds)) == WAIT_OBJECT_0;
}

std::size_t OpenHandleCount() {
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? count : 0;
}

std::size_t ThreadCount() {
    return 0;
}

bool Interrupt(std::int64_t) {
    return false;
}

std::wstring NullDevicePath(const std::wstring& folder) {
    return folder + L"\\nul.ini";
}

std::shared_ptr<void> HoldOpen(const std::wstring& path, bool readOnlySharing) {
    const DWORD sharing = readOnlySharing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::shared_ptr<void>(handle, [](void* h) { ::CloseHandle(h); });
}

std::shared_ptr<void> HoldOpenWithoutSharing(const std::wstring& path) {
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::shared_ptr<void>(handle, [](void* h) { ::CloseHandle(h); });
}

unsigned long ThreadLastError() {
    return ::GetLastError();
}
void SetThreadLastError(unsigned long code) {
    ::SetLastError(code);
}
std::wstring ShortPath(const std::wstring& path) {
    return TarvoSDK::os::win32::ReadGrowing([&](wchar_t* buffer, DWORD size) {
        return ::GetShortPathNameW(path.c_str(), buffer, size);
    });
}

std::wstring AccessRules(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    const TarvoSDK::os::win32::ScopedLocalFree owned(descriptor);
    LPWSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    const TarvoSDK::os::win32::ScopedLocalFree ownedText(text);
    return text;
}

bool SetAccessRules(const std::wstring& path, const std::wstring& rules) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    const TarvoSDK::os::win32::ScopedLocalFree owned(descriptor);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        !::GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring name = path;
    return ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                   nullptr) == ERROR_SUCCESS;
}

namespace reference {
bool Available() {
    return true;
}

unsigned long GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                        wchar_t* buffer, unsigned long size, const wchar_t* file) {
    return ::GetPrivateProfileStringW(section, key, defaultValue, buffer, size, file);
}

unsigned long GetSectionNames(wchar_t* buffer, unsigned long size, const wchar_t* file) {
    return ::GetPrivateProfileSectionNamesW(buffer, size, file);
}

int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                const wchar_t* file) {
    return ::WritePrivateProfileStringW(section, key, value, file);
}
} // namespace reference

} // namespace platform
} // namespace tarvo_test
