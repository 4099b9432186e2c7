// Helper process for the ConfigManager tests: writes one string value through a manager of its
// own. Arguments: INI file, section, key, value. Exits with 0 when the put succeeded.
#include <cstdio>

#include "os/System.h"
#include "tarvo/ConfigManager.h"

int main() {
    // Wide arguments on every platform (the narrow ones of Windows are in the ANSI code page).
    const auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() != 5) {
        std::fprintf(stderr, "usage: probe_manager_put FILE SECTION KEY VALUE\n");
        return 2;
    }
    const auto& a = *arguments;
    ConfigManager manager(nullptr, nullptr, 0);
    manager.setIniFile(a[1].c_str());
    manager.setSection(a[2].c_str());
    return manager.putString(a[3].c_str(), a[4].c_str()) != 0 ? 0 : 1;
}
