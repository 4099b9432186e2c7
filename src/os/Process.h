// The running process: module paths and the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TarvoSDK {
namespace os {

// Full path of the module (shared library or program file) that holds `address`; empty when
// the system cannot tell.
std::wstring ModulePathOf(const void* address);

// Full path of the module that this function is linked into: the library that uses it.
std::wstring OwnModulePath();

// Full path of the process's program file; empty when unknown.
std::wstring ProgramPath();

// The process command line split into arguments, the program first (Windows: the system's
// command line split by its rules; Linux: /proc/self/cmdline). Nullopt when there is none.
std::optional<std::vector<std::wstring>> CommandLineArguments();

} // namespace os
} // namespace TarvoSDK
