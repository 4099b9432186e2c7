// Windows: the user's shell folders.
#include "os/Platform.h"
#include "os/RealSystem.h"

#include <filesystem>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

std::wstring RealSystem::ShellFolderPath(int csidl) {
    if (csidl != 5 && csidl != 26 && csidl != 28 && csidl != 40)
        return {};
    wchar_t buffer[MAX_PATH + 1] = {0};
    // The shell makes a missing folder of the user's (a fresh profile may lack one).
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                  buffer)))
        return {};
    std::wstring path(buffer);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

bool RealSystem::CreateDirectories(const std::wstring& path) {
    if (path.empty())
        return false;
    const std::filesystem::path folder(path);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

wchar_t NativeSeparator() {
    return L'\\';
}

std::wstring RealSystem::WindowsFolder() {
    return win32::ReadGrowing(
        [](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); });
}

} // namespace os
} // namespace TarvoSDK
