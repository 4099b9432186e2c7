// POSIX: the process environment (UTF-8 bytes).
#include "os/RealSystem.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

bool validName(const wchar_t* name) {
    return name && *name && std::wcschr(name, L'=') == nullptr;
}

// A variable's name in UTF-8. A short ASCII name is copied into a buffer of its own, without an
// allocation, since the host's settings are asked for afresh at every call; any other name is
// converted.
class NativeName {
public:
    explicit NativeName(const wchar_t* name) {
        std::size_t length = 0;
        while (length < kShort && name[length] != L'\0' &&
               static_cast<std::uint32_t>(name[length]) < 0x80) {
            shortName_[length] = static_cast<char>(name[length]);
            ++length;
        }
        if (name[length] == L'\0') {
            shortName_[length] = '\0';
            return;
        }
        longName_ = text::WideToUtf8(name);
        native_ = longName_.c_str();
    }
    NativeName(const NativeName&) = delete;
    NativeName& operator=(const NativeName&) = delete;

    const char* c_str() const { return native_; }

private:
    static constexpr std::size_t kShort = 63;
    char shortName_[kShort + 1] = {};
    std::string longName_;
    const char* native_ = shortName_;
};

} // namespace

std::optional<std::wstring> RealSystem::GetEnvironmentValue(const wchar_t* name) {
    if (!validName(name))
        return std::nullopt;
    const char* value = ::getenv(NativeName(name).c_str());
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
