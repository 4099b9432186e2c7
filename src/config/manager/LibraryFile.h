// The file of the tarvoconfig library itself (not the host program's): the folder beside it
// holds the default INI folder outside profile mode, and names the installation.
#pragma once

#include <string>

namespace TarvoSDK {
namespace config {

// Full path of this library's file; empty when the system cannot tell.
const std::wstring& LibraryFile();

} // namespace config
} // namespace TarvoSDK
