// The command line of tarvo-ini: options, the start-up's own switches, the command and its
// operands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Invocation.h"

namespace tarvo_ini {

struct ParseResult {
    bool ok = false;
    // Filled as far as parsing went; `json` is set whenever --json was seen, also when !ok.
    Invocation invocation;
    std::wstring error; // one line, when !ok
};

// Parses the arguments, the program's path first. Options may stand anywhere before "--";
// after it every argument is an operand. "-I FILE" and "-envvartoken" (also with '/' and in
// any case) are the start-up's switches; they are taken from the list here and checked against
// what the start-up itself will read (rules/StartupRules.h).
ParseResult ParseArguments(const std::vector<std::wstring>& arguments);

// The command of a name ("get", "remove-section", ...), and the name and usage line of a
// command ("get [--type TYPE] [--default VALUE] SECTION KEY").
std::optional<Command> CommandNamed(std::wstring_view name);
std::wstring_view NameOf(Command command);
std::wstring_view UsageOf(Command command);

} // namespace tarvo_ini
