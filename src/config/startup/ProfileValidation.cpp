// ConfigManager::validateAndFixINIFile: moves a per-user INI file that another installation
// wrote aside, together with the plug-in INI file beside it.
#include <string>

#include "config/startup/InstallationRecord.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/FileMutex.h"
#include "tarvoutil/Files.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/Path.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/WStr.h"

namespace {

const wchar_t kBackupSuffix[] = L".backup";

// True when the INI file records this library's folder as its installation folder. The value
// is read whole, whatever its length, and the library's path too: a long installation path
// cut to a fixed buffer would never match, and the user's settings would be moved aside at
// every start.
bool belongsToThisInstallation(const TarvoSDK::Util::Path& iniPath) {
    const TarvoSDK::Util::Path libraryFolder = TarvoSDK::startup::InstallationFolder();

    TarvoSDK::Array<wchar_t> value(8);
    TarvoSDK::Util::GetPrivateProfileStringW(L"Directories", L"InstallPath", nullptr, value,
                                             iniPath.GetCStr());
    const TarvoSDK::Util::Path recordedFolder(value.Data() ? value.Data() : L"");
    return !recordedFolder.IsEmpty() && libraryFolder.ResolvesEquivalent(recordedFolder);
}

} // namespace

void ConfigManager::validateAndFixINIFile() {
    if (!IsUsingProfileDirectories())
        return;

    WStr directory;
    calculateINIFilePath(directory);
    const TarvoSDK::Util::Path iniPath = TarvoSDK::startup::DefaultPerUserIniFile(directory);

    const TarvoSDK::Util::FileMutexObject lock(iniPath.GetCStr(),
                                               TarvoSDK::Util::FileMutexObject::kWaitForever);
    // Without the lock another process may be moving the same files; leave them alone and let
    // the next start decide.
    if (!lock.IsLocked())
        return;
    if (!UtilFileExists(iniPath.GetCStr(), true))
        return;
    if (belongsToThisInstallation(iniPath))
        return;

    // Every name is made before the first rename, so that running out of memory cannot stop
    // the operation between the two renames and leave the plug-in file behind.
    TarvoSDK::Util::Path pluginPath(directory);
    pluginPath.Append(TarvoSDK::Util::Path(UtilGetPluginIniFilename()));
    const std::wstring iniFrom(iniPath.GetCStr());
    const std::wstring iniTo = iniFrom + kBackupSuffix;
    const std::wstring pluginFrom(pluginPath.GetCStr());
    const std::wstring pluginTo = pluginFrom + kBackupSuffix;

    // The plug-in file follows whatever became of the INI file, present or not.
    TarvoSDK::Util::RenameReplacing(iniFrom, iniTo);
    TarvoSDK::Util::RenameReplacing(pluginFrom, pluginTo);
}
