/*
 * Builds the installation folder and the default per-user file's path, then registers the folder
 * with NewFileEntries as an entry for that file.
 */
#include "config/startup/InstallationRecord.h"

#include <string>

#include "config/manager/LibraryFile.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/NewFileEntries.h"

namespace TarvoSDK {
namespace startup {

Util::Path InstallationFolder() {
    // The path starts as the library's full file name; dropping the leaf turns /opt/app/lib.so
    // into /opt/app.
    Util::Path folder(config::LibraryFile().c_str());
    folder.RemoveLeaf();
    return folder;
}

Util::Path DefaultPerUserIniFile(const WStr& defaultDirectory) {
    // A product name "Demo" gives "Demo.ini", appended to the directory as its last component.
    WStr fileName = UtilityInterface::GetProductName();
    fileName += WStr(L".ini");
    Util::Path file(defaultDirectory);
    file.Append(Util::Path(fileName));
    return file;
}

void RecordInstallationInNewDefaultFile(const WStr& defaultDirectory) {
    const Util::Path folder = InstallationFolder();
    // An empty folder would record nothing that the validation accepts.
    if (folder.IsEmpty())
        return;
    Util::NewFileEntries::Instance().Register(
        std::wstring(DefaultPerUserIniFile(defaultDirectory).GetCStr()), L"Directories",
        L"InstallPath", std::wstring(folder.GetCStr()));
}

} // namespace startup
} // namespace TarvoSDK
