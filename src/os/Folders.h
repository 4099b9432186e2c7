// The user's shell folders.
#pragma once

#include <string>

namespace TarvoSDK {
namespace os {

// The folder of a shell-folder id, without a trailing separator: 5 documents, 26 roaming
// application data, 28 local application data, 40 user profile. Windows: SHGetFolderPathW;
// POSIX: $XDG_DOCUMENTS_DIR / $XDG_CONFIG_HOME / $XDG_DATA_HOME (else ~/Documents, ~/.config,
// ~/.local/share) and $HOME. Empty when unknown.
std::wstring ShellFolderPath(int csidl);

// Creates `path` and any missing parent folders. True when the folder exists afterwards.
bool CreateDirectories(const std::wstring& path);

// The platform's directory separator.
wchar_t NativeSeparator();

// The Windows folder (GetWindowsDirectoryW), where the profile functions look for a file named
// without any folder. Empty on POSIX, which has no such folder.
std::wstring WindowsFolder();

} // namespace os
} // namespace TarvoSDK
