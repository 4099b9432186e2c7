// The process's modules, command line and environment, for callers outside tarvoutil.
#include "tarvoutil/Process.h"

#include "os/System.h"

namespace TarvoSDK {
namespace Util {

std::wstring ModulePathOf(const void* address) {
    return os::Current().ModulePathOf(address);
}

std::optional<std::vector<std::wstring>> CommandLineArguments() {
    return os::Current().CommandLineArguments();
}

std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) {
    return os::Current().GetEnvironmentValue(name);
}

bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) {
    return os::Current().SetEnvironmentValue(name, value);
}

} // namespace Util
} // namespace TarvoSDK
