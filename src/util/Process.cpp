// The process's modules, command line and environment, for callers outside tarvoutil.
#include "tarvoutil/Process.h"

#include "os/Environment.h"
#include "os/Process.h"

namespace TarvoSDK {
namespace Util {

std::wstring ModulePathOf(const void* address) { return os::ModulePathOf(address); }

std::optional<std::vector<std::wstring>> CommandLineArguments() {
    return os::CommandLineArguments();
}

std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) {
    return os::GetEnvironmentValue(name);
}

bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) {
    return os::SetEnvironmentValue(name, value);
}

} // namespace Util
} // namespace TarvoSDK
