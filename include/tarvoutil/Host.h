// The host's identity, modes and folders. Every query is answered afresh from the process
// environment (TARVOUTIL_* variables), so hosts and tests can change them between calls.
#pragma once

#include "tarvoutil/Export.h"
#include "tarvoutil/WStr.h"

class TARVOUTIL_API UtilityInterface {
public:
    // TARVOUTIL_COMPANY, default "Zevr".
    static WStr GetCompanyName();
    // TARVOUTIL_PRODUCT, default "Tarvo".
    static WStr GetProductName();
};

// TARVOUTIL_PROFILE_DIRS (1/0), default on: settings live in per-user folders.
TARVOUTIL_API bool IsUsingProfileDirectories();
// TARVOUTIL_ROAMING (1/0), default off.
TARVOUTIL_API bool IsUsingRoamingProfiles();

// Writes into `out` the host's per-user settings folder under shell folder `csidl` (5, 26, 28,
// 40): <shell folder>/<company>/<product>/<language>/<subfolder>, ending with a separator,
// and creates it when missing. Returns false when the shell folder is unknown or the folder
// could not be created; `out` then holds what could be composed.
TARVOUTIL_API bool TryCSIDLDir(int csidl, const wchar_t* subfolder, WStr& out);

// TARVOUTIL_PLUGIN_INI, default "Plugin.ini": relative to the default INI directory.
TARVOUTIL_API WStr UtilGetPluginIniFilename();

// True when `path` names an existing file; with `filesOnly` a folder does not count.
TARVOUTIL_API bool UtilFileExists(const wchar_t* path, bool filesOnly);

namespace TarvoSDK {
namespace Util {

// TARVOUTIL_LOW_INTEGRITY (1/0); unset: on Windows the process token's integrity level, on
// POSIX off.
TARVOUTIL_API bool IsTarvoRunningInLowIntegrityMode();

// TARVOUTIL_LANGUAGE, default "en-US".
TARVOUTIL_API WStr GetLanguagePackDirName();

} // namespace Util
} // namespace TarvoSDK
