#include "Run.h"

#include "Arguments.h"
#include "Commands.h"
#include "DefaultLocation.h"
#include "Json.h"
#include "ManagerOnPath.h"
#include "Text.h"
#include "WatchCommand.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Console.h"
#include "tarvoutil/Files.h"
#include "tarvoutil/Host.h"

namespace tarvo_ini {
namespace {

// watch writes each line as it comes, the other commands all their output at the end.
bool writeLine(const std::wstring& line) {
    return TarvoSDK::Util::WriteStandardText(TarvoSDK::Util::StandardStream::Output, line);
}

ToolResult runOnManager(const Invocation& invocation, ConfigManager& manager) {
    if (invocation.command == Command::Path)
        return RunPathCommand(invocation, manager);
    if (invocation.command == Command::Watch)
        return RunWatchCommand(invocation, manager, writeLine);
    return RunFileCommand(invocation, manager);
}

// The process-wide manager's first use runs the start-up, which in profile mode moves a default
// file whose InstallPath names another installation (or none) aside. The tool says so, since
// the file it just wrote would otherwise seem to vanish.
ToolResult runOnProcessManager(const Invocation& invocation) {
    const bool profile = IsUsingProfileDirectories();
    const std::wstring defaultFile = profile ? DefaultLocation::File() : std::wstring();
    const bool existed = profile && UtilFileExists(defaultFile.c_str(), true);
    ConfigManager& manager = getCfgMgr();
    const std::wstring backup = defaultFile + L".backup";
    const bool movedAside = existed && !UtilFileExists(defaultFile.c_str(), true) &&
                            UtilFileExists(backup.c_str(), true);
    ToolResult result = runOnManager(invocation, manager);
    if (movedAside)
        result.note = L"note: the start-up moved " + defaultFile + L" to " + backup +
                      L", as its Directories/InstallPath does not name this installation";
    return result;
}

// A value of "-" for set is read from standard input, without one final line break; batch
// reads its change lines from there.
bool readValueFromInput(Invocation& invocation) {
    if (invocation.command == Command::Batch)
        return TarvoSDK::Util::ReadStandardInput(invocation.input);
    if (invocation.command != Command::Set || !IsSingleAssignment(invocation.operands) ||
        invocation.operands[2] != L"-")
        return true;
    std::wstring text;
    if (!TarvoSDK::Util::ReadStandardInput(text))
        return false;
    invocation.operands[2] = WithoutFinalLineBreak(std::move(text));
    return true;
}

ToolResult run(Invocation invocation) {
    switch (invocation.command) {
    case Command::Help: {
        const std::wstring text =
            invocation.helpTopic ? CommandHelpText(*invocation.helpTopic) : HelpText();
        if (invocation.json)
            return ToolResult::Output(JsonObject().Add(L"help", JsonString(text)).Text() + L"\n");
        return ToolResult::Output(text);
    }
    case Command::Version:
        if (invocation.json)
            return ToolResult::Output(
                JsonObject().Add(L"version", JsonString(VersionText())).Text() + L"\n");
        return ToolResult::Output(L"tarvo-ini " + VersionText() + L"\n");
    case Command::Dirs:
        return RunDirsCommand(invocation);
    default:
        break;
    }

    if (!readValueFromInput(invocation))
        return ToolResult::Failure(kExitFailed, L"cannot read standard input");
    if (invocation.file) {
        // A relative name means the current folder here, as on any command line, not the
        // default INI folder that setIniFile would put before it; and the name is used as it
        // stands, with no ".ini" appended.
        const std::wstring path = TarvoSDK::Util::AbsolutePath(*invocation.file);
        if (path.empty())
            return ToolResult::Failure(kExitFailed, L"cannot make an absolute path of '" +
                                                        *invocation.file + L"'");
        ManagerOnPath manager(path);
        return runOnManager(invocation, manager);
    }
    return runOnProcessManager(invocation);
}

// With --json, standard output holds one JSON value whatever happened: null for something
// absent, an object naming the error for a failure.
ToolResult asJson(ToolResult result) {
    if (!result.out.empty())
        return result;
    if (result.status == kExitAbsent)
        result.out = L"null\n";
    else if (result.status == kExitFailed)
        result.out = JsonObject().Add(L"error", JsonString(result.error)).Text() + L"\n";
    return result;
}

} // namespace

ToolResult RunTool(const std::vector<std::wstring>& arguments) {
    const ParseResult parsed = ParseArguments(arguments);
    ToolResult result =
        parsed.ok ? run(parsed.invocation) : ToolResult::Failure(kExitFailed, parsed.error);
    return parsed.invocation.json ? asJson(std::move(result)) : result;
}

} // namespace tarvo_ini
