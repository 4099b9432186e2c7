// Windows: the process environment, kept the same in the system's block and the C runtime's.
#include "platform/os/Environment.h"

#include <cstdlib>
#include <cwchar>

#include "platform/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

// An equals sign separates name from value in the environment, so a name containing one is
// refused.
bool validName(const wchar_t* name) {
    return name && *name && std::wcschr(name, L'=') == nullptr;
}

} // namespace

std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return std::nullopt;
    ::SetLastError(ERROR_SUCCESS);
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    // A zero size means the variable is absent only with that particular error; any other outcome
    // is reported as an empty value.
    if (needed == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                          : std::optional<std::wstring>(L"");
    std::wstring value(needed, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, &value[0], needed);
    if (n >= needed)
        return std::nullopt; // changed in between; treat as unreadable
    // The first call counts the terminator, the second does not: "abc" gives needed 4 and n 3, and
    // the resize drops the spare character.
    value.resize(n);
    return value;
}

bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) {
    if (!validName(name) || !value)
        return false;
    // Both copies are attempted even if the first fails, and success requires both; after false,
    // one of them may have changed.
    const bool system = ::SetEnvironmentVariableW(name, value) != 0;
    const bool runtime = ::_wputenv_s(name, value) == 0;
    return system && runtime;
}

bool UnsetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return false;
    const bool system = ::SetEnvironmentVariableW(name, nullptr) != 0;
    // The C runtime takes an empty value as removal, whereas the system call takes null.
    const bool runtime = ::_wputenv_s(name, L"") == 0;
    return system && runtime;
}

} // namespace os
} // namespace TarvoSDK
