// The commands that work on an INI file through a ConfigManager.
#pragma once

#include "tarvo/ConfigManager.h"
#include "Invocation.h"
#include "ToolResult.h"

namespace tarvo_ini {

// Runs get, set, unset, remove-section, sections, keys, list or exists on `manager`.
ToolResult RunFileCommand(const Invocation& invocation, ConfigManager& manager);

// Runs path: which file `manager` uses, who chose it (--file, -I or the default), the mode
// and folder behind the default, and the library in use.
ToolResult RunPathCommand(const Invocation& invocation, ConfigManager& manager);

// Runs dirs: the DefaultDir table.
ToolResult RunDirsCommand(const Invocation& invocation);

} // namespace tarvo_ini
