/*
 * Turns the state of the disk and of the given texts into messages for the user. FileProblem looks
 * at the manager's path for reads, StructureProblem judges names and values without touching the
 * disk, and WriteFailed searches for a cause once a write has failed. None of them changes a file.
 */
#include "Problems.h"

#include "Text.h"
#include "tarvoutil/Files.h"
#include "tarvoutil/Path.h"
#include "tarvoutil/ProfileInput.h"

namespace tarvo_ini {

// The exit status separates the two failures: a missing file gives kExitAbsent, which --json
// output turns into null, while a directory or anything else at the path gives kExitFailed and an
// error object.
std::optional<ToolResult> FileProblem(ConfigManager& manager) {
    const std::wstring file = manager.getIniFile();
    switch (TarvoSDK::Util::KindOf(file)) {
    case TarvoSDK::Util::EntryKind::File:
        return std::nullopt;
    case TarvoSDK::Util::EntryKind::Missing:
        return ToolResult::Failure(kExitAbsent, L"no such file: " + file);
    default:
        return ToolResult::Failure(kExitFailed, file + L" is not a file");
    }
}

// Always returns a failure. It inspects the disk after the write, so it describes what is there
// now, which may have changed since. The pointers in texts are dereferenced unchecked and must not
// be null.
ToolResult WriteFailed(ConfigManager& manager, const std::vector<const std::wstring*>& texts) {
    const std::wstring file = manager.getIniFile();
    const std::wstring cannot = L"cannot write " + file + L": ";
    for (const std::wstring* text : texts) {
        if (!IsValidText(*text))
            return ToolResult::Failure(kExitFailed,
                                       cannot + Quoted(*text) +
                                           L" is not valid text (it holds a byte that is not "
                                           L"UTF-8, or a lone surrogate); nothing was written");
    }
    using TarvoSDK::Util::EntryKind;
    // A missing file is no cause in itself and passes on to the folder checks.
    const EntryKind kind = TarvoSDK::Util::KindOf(file);
    if (kind == EntryKind::Directory || kind == EntryKind::Other)
        return ToolResult::Failure(kExitFailed, cannot + L"it is not a file");
    TarvoSDK::Util::Path folderPath(file.c_str());
    folderPath.RemoveLeaf();
    const std::wstring folder = folderPath.GetCStr();
    // The folder is empty when the path has no folder part; its checks are then skipped.
    if (!folder.empty()) {
        const EntryKind folderKind = TarvoSDK::Util::KindOf(folder);
        if (folderKind == EntryKind::Missing)
            return ToolResult::Failure(kExitFailed,
                                       cannot + L"the folder " + folder + L" does not exist");
        if (folderKind != EntryKind::Directory)
            return ToolResult::Failure(kExitFailed, cannot + folder + L" is not a folder");
    }
    if (kind == EntryKind::File && !TarvoSDK::Util::MayWrite(file))
        return ToolResult::Failure(kExitFailed, cannot + L"the file is read-only");
    // A write puts a temporary file beside the file and renames it into place.
    if (!folder.empty() && !TarvoSDK::Util::MayWrite(folder))
        return ToolResult::Failure(kExitFailed,
                                   cannot + L"the folder " + folder + L" does not allow new files");
    // Nothing above matched, so the message offers possible causes instead of naming one.
    return ToolResult::Failure(kExitFailed,
                               cannot + L"the write failed (another program may hold the file, "
                                        L"the disk may be full, or another writer kept its lock)");
}

// Checks section, key and value in that order and reports only the first problem. The phrase names
// neither the file nor the offending text, so the caller has to add them.
std::wstring StructureProblem(const std::wstring& section, const std::wstring& key,
                              const std::wstring& value) {
    using TarvoSDK::Util::ProfileTextProblem;
    // Any problem with a section name gets this one phrase, as does any with a value below; only
    // keys are told apart by kind.
    if (TarvoSDK::Util::SectionTextProblem(section) != ProfileTextProblem::None)
        return L"the section name contains a line break or NUL";
    switch (TarvoSDK::Util::KeyTextProblem(key)) {
    case ProfileTextProblem::None:
        break;
    case ProfileTextProblem::LineBreak:
        return L"the key name contains a line break or NUL";
    case ProfileTextProblem::EqualsSign:
        return L"the key name contains '='";
    case ProfileTextProblem::StartsWithBracket:
        return L"the key name starts with '['";
    case ProfileTextProblem::StartsWithSemicolon:
        return L"the key name starts with ';'";
    }
    if (TarvoSDK::Util::ValueTextProblem(value) != ProfileTextProblem::None)
        return L"the value contains a line break or NUL";
    return {};
}

} // namespace tarvo_ini
