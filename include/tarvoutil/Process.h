// The running process as the system describes it: the files of its modules, its command line
// and its environment. tarvoutil holds the process's one layer of system calls; the other
// libraries of the platform and the programs on it ask through these functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

// Full path of the module (shared library or program file) that holds `address`, so that a
// library can find its own file by passing the address of one of its functions; empty when the
// system cannot tell (also for null).
TARVOUTIL_API std::wstring ModulePathOf(const void* address);

// The process command line split into arguments, the program first (Windows: the system's
// command line split by its rules; Linux: /proc/self/cmdline). Nullopt when there is none.
TARVOUTIL_API std::optional<std::vector<std::wstring>> CommandLineArguments();

// The value of an environment variable; nullopt when it is not set. A null name is never set.
TARVOUTIL_API std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name);

// Sets a variable for this process and the children it starts, replacing an earlier value.
// False on failure (null or invalid name, null value).
TARVOUTIL_API bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value);

} // namespace Util
} // namespace TarvoSDK
