// What one run of tarvo-ini was asked to do, as the argument parser leaves it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ValueTypes.h"

namespace tarvo_ini {

enum class Command {
    Get,
    Set,
    Unset,
    RemoveSection,
    Sections,
    Keys,
    List,
    Exists,
    Batch,
    Increment,
    Watch,
    Path,
    Dirs,
    Help,
    Version,
};

struct Invocation {
    Command command = Command::Help;
    // The arguments after the command's name: section, key, value.
    std::vector<std::wstring> operands;
    // --file or -f, as given (made absolute before use, and then used exactly).
    std::optional<std::wstring> file;
    // --type; reads and writes are strings without it.
    std::optional<ValueType> type;
    // get --default: what get prints when there is no value.
    std::optional<std::wstring> defaultValue;
    // help: the command whose help is asked for; none for the general help.
    std::optional<Command> helpTopic;
    bool json = false;
    // batch: the change lines, from standard input.
    std::wstring input;
    // The start-up's own switches, which the tool accepts and leaves to getCfgMgr().
    std::optional<std::wstring> startupIniFile; // -I FILE
    bool startupTokenSwitch = false;            // -envvartoken

    // True when the command works on an INI file (everything but dirs, help and version).
    bool UsesIniFile() const {
        return command != Command::Dirs && command != Command::Help && command != Command::Version;
    }
};

} // namespace tarvo_ini
