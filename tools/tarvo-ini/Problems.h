// Why a command cannot do what it was asked: a file that is not there for a read, text that the
// engine refuses, and the cause of a write that failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ToolResult.h"
#include "tarvo/ConfigManager.h"

namespace tarvo_ini {

// Reads: nothing when the manager's file is there; else "no such file" (exit status 1), or an
// error when something other than a file stands at its path.
std::optional<ToolResult> FileProblem(ConfigManager& manager);

// Why the engine refuses to write `section`, `key` and `value` because the file's structure
// would change, as a phrase; empty when it does not. The engine's own rules decide
// (tarvoutil/ProfileInput.h).
std::wstring StructureProblem(const std::wstring& section, const std::wstring& key,
                              const std::wstring& value);

// Why a write of the manager's file returned 0, as far as the tool can tell, with `texts` (the
// names and value written): the first cause found of text that is not valid Unicode, a path
// that is no file, a missing folder, a read-only file or folder; else a write that failed for
// another reason.
ToolResult WriteFailed(ConfigManager& manager, const std::vector<const std::wstring*>& texts);

} // namespace tarvo_ini
