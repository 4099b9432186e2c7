// Helper process of the tests of the C interface: writes COUNT keys PREFIX-0 ... through
// tarvo::Settings (the UTF-8 C++ layer over the C interface), each holding its number.
// Arguments: FILE SECTION PREFIX COUNT. Exits with 0 when every write succeeded.
#include <cstdio>
#include <optional>
#include <string>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvo/Settings.h"

int main() {
    // Wide arguments on every platform (the narrow ones of Windows are in the ANSI code page).
    const auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() != 5) {
        std::fprintf(stderr, "usage: probe_settings_writer FILE SECTION PREFIX COUNT\n");
        return 2;
    }
    std::string a[5];
    for (int i = 0; i < 5; ++i)
        a[i] = TarvoSDK::text::WideToUtf8((*arguments)[i]);
    tarvo_status status = TARVO_OK;
    std::optional<tarvo::Settings> settings = tarvo::Settings::open(a[1], &status);
    if (!settings) {
        std::fprintf(stderr, "probe_settings_writer: %s\n", tarvo_last_error());
        return 1;
    }
    const int count = std::stoi(a[4]);
    for (int i = 0; i < count; ++i) {
        if (settings->setInt(a[2], a[3] + "-" + std::to_string(i), i) != TARVO_OK) {
            std::fprintf(stderr, "probe_settings_writer: %s\n", tarvo_last_error());
            return 1;
        }
    }
    return 0;
}
