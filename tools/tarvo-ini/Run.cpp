#include "tools/tarvo-ini/Run.h"

#include "platform/os/Console.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Host.h"
#include "tools/tarvo-ini/Arguments.h"
#include "tools/tarvo-ini/Commands.h"
#include "tools/tarvo-ini/DefaultLocation.h"
#include "tools/tarvo-ini/Json.h"

namespace tarvo_ini {
namespace {

ToolResult runOnManager(const Invocation& invocation, ConfigManager& manager) {
    if (invocation.command == Command::Path)
        return RunPathCommand(invocation, manager);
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

} // namespace

ToolResult RunTool(const std::vector<std::wstring>& arguments) {
    const ParseResult parsed = ParseArguments(arguments);
    if (!parsed.ok)
        return ToolResult::Failure(kExitFailed, parsed.error);
    const Invocation& invocation = parsed.invocation;

    switch (invocation.command) {
    case Command::Help:
        return ToolResult::Output(HelpText());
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

    if (invocation.file) {
        // A relative name means the current folder here, as on any command line, not the
        // default INI folder that setIniFile would put before it.
        const std::wstring path = TarvoSDK::os::AbsolutePath(*invocation.file);
        if (path.empty())
            return ToolResult::Failure(kExitFailed, L"cannot make an absolute path of '" +
                                                        *invocation.file + L"'");
        ConfigManager manager(nullptr, nullptr, 0);
        manager.setIniFile(path.c_str());
        return runOnManager(invocation, manager);
    }
    return runOnProcessManager(invocation);
}

} // namespace tarvo_ini
