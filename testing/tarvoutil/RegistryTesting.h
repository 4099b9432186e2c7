// Test seam of tarvoutil's process-wide registries: the INI rules of token expansion
// (tarvoutil/Expansion.h) and the entries of new files (tarvoutil/NewFileEntries.h), emptied
// between tests. Not installed.
#pragma once

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {
namespace RegistryTesting {

// Forgets every rule of IniRuleSetMapper.
TARVOUTIL_API void ClearIniRules();

// Forgets every entry of NewFileEntries.
TARVOUTIL_API void ClearNewFileEntries();

} // namespace RegistryTesting
} // namespace Util
} // namespace TarvoSDK
