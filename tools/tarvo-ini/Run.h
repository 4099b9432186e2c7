// One run of tarvo-ini, from its arguments to its result.
#pragma once

#include <string>
#include <vector>

#include "Invocation.h"
#include "ToolResult.h"

namespace tarvo_ini {

// Parses `arguments` (the program first), picks the manager (its own for --file, else the
// process-wide one) and runs the command.
ToolResult RunTool(const std::vector<std::wstring>& arguments);

// The text of --help, of one command's help, and of --version.
std::wstring HelpText();
std::wstring CommandHelpText(Command command);
std::wstring VersionText();

} // namespace tarvo_ini
