/*
 * Runs the watch on the manager's file and turns each change into a line of text. RunWatchCommand
 * checks the names, installs the interrupt catcher, starts the watch and then loops: it waits on
 * the watch's handle, drains the changes and passes each through ChangeLine to the writer. The
 * loop has no normal end; an interrupt, a failed wait or a failed write returns from it.
 */
#include "WatchCommand.h"

#include "Json.h"
#include "Problems.h"
#include "Text.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Interrupt.h"

namespace tarvo_ini {
namespace {

using TarvoSDK::Util::InterruptibleWait;

const wchar_t* kindName(ConfigManager::Change::Kind kind) {
    switch (kind) {
    case ConfigManager::Change::KeyAdded:
        return L"key-added";
    case ConfigManager::Change::KeyChanged:
        return L"key-changed";
    case ConfigManager::Change::KeyDeleted:
        return L"key-deleted";
    case ConfigManager::Change::SectionAdded:
        return L"section-added";
    case ConfigManager::Change::SectionDeleted:
        // Leaves the switch for the return below, which also gives every path of the function a
        // result.
        break;
    }
    return L"section-deleted";
}

bool isSectionChange(ConfigManager::Change::Kind kind) {
    return kind == ConfigManager::Change::SectionAdded ||
           kind == ConfigManager::Change::SectionDeleted;
}

std::wstring jsonLine(const ConfigManager::Change& change) {
    JsonObject object;
    object.Add(L"change", JsonString(kindName(change.kind)));
    object.Add(L"section", JsonString(change.section.data()));
    // Section changes carry no "key", "old" or "new" member at all. For key changes all three are
    // present, and the side that does not exist is a bare null, which differs from the quoted
    // empty string of an empty value.
    if (!isSectionChange(change.kind)) {
        object.Add(L"key", JsonString(change.key.data()));
        object.Add(L"old", change.kind == ConfigManager::Change::KeyAdded
                               ? L"null"
                               : JsonString(change.oldValue.data()));
        object.Add(L"new", change.kind == ConfigManager::Change::KeyDeleted
                               ? L"null"
                               : JsonString(change.newValue.data()));
    }
    return object.Text() + L"\n";
}

// "key-changed [Section] Key=new (was old)", "key-added [Section] Key=new",
// "key-deleted [Section] Key (was old)", "section-added [Section]".
std::wstring plainLine(const ConfigManager::Change& change) {
    std::wstring line = std::wstring(kindName(change.kind)) + L" [" + change.section.data() + L"]";
    if (!isSectionChange(change.kind)) {
        line += L" ";
        line += change.key.data();
        if (change.kind != ConfigManager::Change::KeyDeleted)
            line += L"=" + std::wstring(change.newValue.data());
        if (change.kind != ConfigManager::Change::KeyAdded)
            line += L" (was " + std::wstring(change.oldValue.data()) + L")";
    }
    // Escapes the assembled line before the final break is added, so a line break inside a value
    // shows as \n and each change stays on one line.
    return OneLine(line) + L"\n";
}

} // namespace

std::wstring ChangeLine(const ConfigManager::Change& change, bool json) {
    return json ? jsonLine(change) : plainLine(change);
}

ToolResult RunWatchCommand(const Invocation& invocation, ConfigManager& manager,
                           const LineWriter& write) {
    // Missing operands become empty strings for the structure check only; the watch below is told
    // of them by null pointers.
    const std::wstring section = invocation.operands.empty() ? L"" : invocation.operands[0];
    const std::wstring key = invocation.operands.size() < 2 ? L"" : invocation.operands[1];
    const std::wstring structure = StructureProblem(section, key, L"");
    if (!structure.empty())
        return ToolResult::Failure(kExitFailed, L"refused: " + structure);

    // Caught before the watch starts, so that an early interrupt still ends it in order.
    TarvoSDK::Util::InterruptCatcher interrupt;
    if (!interrupt.Installed())
        return ToolResult::Failure(kExitFailed, L"cannot catch the interrupt to end the watch");
    // Declared after the catcher, so it is destroyed first on every return and interrupts are
    // still caught while the watch is torn down.
    ConfigManager::Watch watch;
    // Null stands for "no name given", which keeps it apart from an operand that is present but
    // empty. The pointers refer to the local strings, which outlive the watch.
    const wchar_t* sectionName = invocation.operands.empty() ? nullptr : section.c_str();
    const wchar_t* keyName = invocation.operands.size() < 2 ? nullptr : key.c_str();
    if (!watch.start(manager, sectionName, keyName))
        return ToolResult::Failure(kExitFailed,
                                   L"cannot watch " + std::wstring(manager.getIniFile()) +
                                       L": the system gives no change notification for it");

    TarvoSDK::Array<ConfigManager::Change> changes;
    for (;;) {
        switch (interrupt.WaitFor(watch.pollHandle())) {
        case InterruptibleWait::Interrupted:
            // A default result has status kExitSuccess and no text, so an interrupt is the
            // ordinary way to finish.
            return ToolResult();
        case InterruptibleWait::Failed:
            return ToolResult::Failure(kExitFailed, L"waiting for changes failed");
        case InterruptibleWait::Ready:
            break;
        }
        // One wake-up can bring several changes, or none, in which case the loop just waits again.
        const int count = watch.drain(changes);
        for (int i = 0; i < count; ++i) {
            // A failed write ends the watch at once; the changes left in this batch are dropped.
            if (!write(ChangeLine(changes[i], invocation.json)))
                return ToolResult::Failure(kExitFailed, L"cannot write to standard output");
        }
    }
}

} // namespace tarvo_ini
