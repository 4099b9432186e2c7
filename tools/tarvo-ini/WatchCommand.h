// watch [SECTION [KEY]]: the changes of the manager's file, one line each, until interrupted.
#pragma once

#include <functional>
#include <string>

#include "Invocation.h"
#include "ToolResult.h"
#include "tarvo/ConfigManager.h"

namespace tarvo_ini {

// Receives each line of output as it comes (with its line break); false when it could not be
// written, which ends the watch.
using LineWriter = std::function<bool(const std::wstring& line)>;

// Watches the file of `manager` (every section, SECTION, or KEY in it) and writes one line per
// change through `write` until the user interrupts the tool (exit status 0). A name that no
// file can hold, a file that cannot be watched and output that cannot be written end it with
// exit status 2.
ToolResult RunWatchCommand(const Invocation& invocation, ConfigManager& manager,
                           const LineWriter& write);

// The line that shows `change`, plain or as one JSON object (with its line break).
std::wstring ChangeLine(const ConfigManager::Change& change, bool json);

} // namespace tarvo_ini
