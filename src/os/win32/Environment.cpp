// Windows: the process environment, kept the same in the system's block and the C runtime's.
#include "os/RealSystem.h"

#include <cstdlib>
#include <cwchar>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

bool validName(const wchar_t* name) {
    return name && *name && std::wcschr(name, L'=') == nullptr;
}

} // namespace

std::optional<std::wstring> RealSystem::GetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return std::nullopt;
    // Another thread may change the variable between the two calls; ask again then.
    DWORD size = 0;
    for (int round = 0; round < 8; ++round) {
        std::wstring value(size, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(name, size ? &value[0] : nullptr, size);
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::wstring(); // set, but empty
        }
        if (n < size) {
            value.resize(n);
            return value;
        }
        size = n; // the size needed, terminator included
    }
    return std::nullopt;
}

bool RealSystem::SetEnvironmentValue(const wchar_t* name, const wchar_t* value) {
    if (!validName(name) || !value)
        return false;
    // The runtime cannot hold an empty variable: _wputenv_s with "" removes it, from the
    // system's block as well. So the runtime goes first and the system's block gets the value
    // last, empty or not.
    const bool runtime = ::_wputenv_s(name, value) == 0;
    const bool system = ::SetEnvironmentVariableW(name, value) != 0;
    return system && (runtime || *value == L'\0');
}

bool RealSystem::UnsetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return false;
    const bool system = ::SetEnvironmentVariableW(name, nullptr) != 0;
    const bool runtime = ::_wputenv_s(name, L"") == 0;
    return system && runtime;
}

} // namespace os
} // namespace TarvoSDK
