// The commands that work on an INI file through a ConfigManager.
#pragma once

#include <string>

#include "Invocation.h"
#include "ToolResult.h"
#include "tarvo/ConfigManager.h"

namespace tarvo_ini {

// Runs get, set, unset, remove-section, sections, keys, list or exists on `manager`.
ToolResult RunFileCommand(const Invocation& invocation, ConfigManager& manager);

// Parses `value` by `type` and writes it through the typed put; 0 when the put failed, and
// `problem` set (nothing written) when the text is refused.
int PutTyped(ConfigManager& manager, const std::wstring& key, ValueType type,
             const std::wstring& value, std::wstring& problem);

// Runs path: which file `manager` uses, who chose it (--file, -I or the default), the mode
// and folder behind the default, and the library in use.
ToolResult RunPathCommand(const Invocation& invocation, ConfigManager& manager);

// Runs dirs: the DefaultDir table.
ToolResult RunDirsCommand(const Invocation& invocation);

} // namespace tarvo_ini
