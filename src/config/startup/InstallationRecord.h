// Which installation a per-user INI file belongs to: the folder that the profile INI validation
// compares with the file's [Directories] InstallPath, and the record of that folder in the
// default per-user file when this library creates it.
#pragma once

#include "tarvoutil/Path.h"
#include "tarvoutil/WStr.h"

namespace TarvoSDK {
namespace startup {

// The folder of this library's own file, in the form the validation compares.
Util::Path InstallationFolder();

// The file that the validation examines: `defaultDirectory` (the default INI directory)
// followed by the platform's product name and ".ini".
Util::Path DefaultPerUserIniFile(const WStr& defaultDirectory);

// Makes a write that creates the default per-user INI file in `defaultDirectory` store
// [Directories] InstallPath = InstallationFolder() in it, exactly and in the same atomic write,
// so that later starts recognise the file as this installation's own. Files that exist are
// left as they are.
void RecordInstallationInNewDefaultFile(const WStr& defaultDirectory);

} // namespace startup
} // namespace TarvoSDK
