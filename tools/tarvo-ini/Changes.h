// The commands that change several values as one write: set with several assignments, batch
// (change lines from standard input) and incr (an atomic increment of an integer key).
#pragma once

#include "Invocation.h"
#include "ToolResult.h"
#include "tarvo/ConfigManager.h"

namespace tarvo_ini {

// set SECTION KEY=VALUE...: every assignment, or none of them.
ToolResult SetSeveral(const Invocation& invocation, ConfigManager& manager);

// batch: the lines of invocation.input, each "set SECTION KEY VALUE", "unset SECTION KEY" or
// "remove-section SECTION", applied as one write; nothing when one of them is refused.
ToolResult Batch(const Invocation& invocation, ConfigManager& manager);

// incr SECTION KEY [N]: adds N (default 1) to the integer value of KEY (absent or empty: 0)
// under the file's writer lock, and prints the new value.
ToolResult Increment(const Invocation& invocation, ConfigManager& manager);

} // namespace tarvo_ini
