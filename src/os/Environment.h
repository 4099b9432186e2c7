// The process environment.
#pragma once

#include <optional>
#include <string>

namespace TarvoSDK {
namespace os {

// The value of a variable; nullopt when it is not set. A null name is never set.
std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name);

// Sets a variable for this process and the children it starts, replacing an earlier value.
// False on failure (null or invalid name).
bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value);

// Removes a variable. False on failure.
bool UnsetEnvironmentValue(const wchar_t* name);

} // namespace os
} // namespace TarvoSDK
