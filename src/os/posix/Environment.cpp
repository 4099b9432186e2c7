// POSIX: the process environment (UTF-8 bytes).
#include "os/RealSystem.h"

#include <cstdlib>
#include <cwchar>

#include "rules/Utf.h"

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
    const char* value = ::getenv(text::WideToUtf8(name).c_str());
    if (!value)
        return std::nullopt;
    return text::Utf8ToWide(value);
}

bool RealSystem::SetEnvironmentValue(const wchar_t* name, const wchar_t* value) {
    if (!validName(name) || !value)
        return false;
    return ::setenv(text::WideToUtf8(name).c_str(), text::WideToUtf8(value).c_str(), 1) == 0;
}

bool RealSystem::UnsetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return false;
    return ::unsetenv(text::WideToUtf8(name).c_str()) == 0;
}

} // namespace os
} // namespace TarvoSDK
