#include "config/manager/LibraryFile.h"

#include "tarvoutil/Process.h"

namespace TarvoSDK {
namespace config {

const std::wstring& LibraryFile() {
    // The module that holds this function is tarvoconfig; a loaded module does not move, so its
    // path is looked up once.
    static const std::wstring path =
        Util::ModulePathOf(reinterpret_cast<const void*>(&LibraryFile));
    return path;
}

} // namespace config
} // namespace TarvoSDK
