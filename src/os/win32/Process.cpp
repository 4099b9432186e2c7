// Windows: module paths and the command line.
#include "os/RealSystem.h"

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

// The whole path of a module, whatever its length.
std::wstring modulePath(HMODULE module) {
    return win32::ReadGrowing([module](wchar_t* buffer, DWORD size) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetModuleFileNameW(module, buffer, size);
        // A path that does not fit comes back cut to size - 1 or size characters.
        return (n >= size - 1 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) ? size : n;
    });
}

} // namespace

std::wstring RealSystem::ModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!address || !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                          static_cast<LPCWSTR>(address), &module))
        return {};
    return modulePath(module);
}

std::wstring RealSystem::ProgramPath() {
    return modulePath(nullptr);
}

std::optional<std::vector<std::wstring>> RealSystem::CommandLineArguments() {
    const wchar_t* commandLine = ::GetCommandLineW();
    if (!commandLine)
        return std::nullopt;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(commandLine, &count);
    const win32::ScopedLocalFree release(arguments);
    if (!arguments)
        return std::nullopt;
    std::vector<std::wstring> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(arguments[i] ? arguments[i] : L"");
    return result;
}

} // namespace os
} // namespace TarvoSDK
