// POSIX: the user's shell folders, after the XDG base-directory rules.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::wstring absoluteVariable(System& system, const wchar_t* name) {
    const auto value = system.GetEnvironmentValue(name);
    if (!value || value->empty() || (*value)[0] != L'/')
        return {};
    return *value;
}

std::wstring homeFolder(System& system) {
    std::wstring home = absoluteVariable(system, L"HOME");
    if (!home.empty())
        return home;
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return text::Utf8ToWide(found->pw_dir);
    return {};
}

std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

std::wstring xdgOrHome(System& system, const wchar_t* variable, const wchar_t* belowHome) {
    std::wstring path = absoluteVariable(system, variable);
    if (path.empty()) {
        const std::wstring home = homeFolder(system);
        if (home.empty())
            return {};
        path = withoutTrailingSeparators(home) + L"/" + belowHome;
    }
    return withoutTrailingSeparators(path);
}

} // namespace

std::wstring RealSystem::ShellFolderPath(int csidl) {
    switch (csidl) {
    case 5:
        return xdgOrHome(*this, L"XDG_DOCUMENTS_DIR", L"Documents");
    case 26:
        return xdgOrHome(*this, L"XDG_CONFIG_HOME", L".config");
    case 28:
        return xdgOrHome(*this, L"XDG_DATA_HOME", L".local/share");
    case 40:
        return withoutTrailingSeparators(homeFolder(*this));
    default:
        return {};
    }
}

bool RealSystem::CreateDirectories(const std::wstring& path) {
    if (path.empty())
        return false;
    const std::filesystem::path folder(text::WideToUtf8(path));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

wchar_t NativeSeparator() {
    return L'/';
}

std::wstring RealSystem::WindowsFolder() {
    return {};
}

} // namespace os
} // namespace TarvoSDK
