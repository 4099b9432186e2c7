// path (which INI file, and why) and dirs (the DefaultDir table).
#include <algorithm>
#include <string>
#include <vector>

#include "Commands.h"
#include "DefaultLocation.h"
#include "Json.h"
#include "tarvo/ConfigManager.h"
#include "tarvo/DefaultDir.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/Process.h"

namespace tarvo_ini {
namespace {

// Names the CSIDL numbers (decimal here, so 26 is 0x1A) for the last column of the dirs table. Any
// other number gives "-", so a new kind of folder in the table needs a case here to be named.
const wchar_t* shellFolderName(int csidl) {
    switch (csidl) {
    case 5:
        return L"documents";
    case 26:
        return L"roaming application data";
    case 28:
        return L"local application data";
    case 40:
        return L"user profile";
    default:
        return L"-";
    }
}

// Fills up with spaces on the right and never cuts: "key" at width 5 gets two spaces, while text
// already at or over the width comes back unchanged. A column must therefore be wider than its
// longest entry, or it runs into the next one.
std::wstring padded(std::wstring text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), L' ');
    return text;
}

} // namespace

// Reports on the manager it is handed, which for --file is one made for that path and otherwise
// the process-wide one. The default folder and file are worked out separately through
// DefaultLocation, so they are shown even when another file is in use.
ToolResult RunPathCommand(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring file = manager.getIniFile();
    const bool exists = UtilFileExists(file.c_str(), true);
    const bool profile = IsUsingProfileDirectories();
    // Roaming is asked about only in profile mode, so it is false whenever profile directories are
    // off.
    const bool roaming = profile && IsUsingRoamingProfiles();
    const std::wstring folder = DefaultLocation::Folder();
    // The two parts are joined with nothing between them, so the path separator has to come from
    // the parts themselves.
    const std::wstring defaultFile = folder + DefaultLocation::FileName();
    const std::wstring library =
        TarvoSDK::Util::ModulePathOf(reinterpret_cast<const void*>(&getCfgMgr));

    // The order matters when both switches are given: --file is tested first, matching run(),
    // which then uses a manager on that path and does not call getCfgMgr().
    const wchar_t* chosenBy = invocation.file             ? L"--file"
                              : invocation.startupIniFile ? L"-I"
                                                          : L"default";
    // JSON gets the short token in chosenBy and plain booleans, for scripts to compare; the longer
    // explanations below are for the text form only.
    if (invocation.json) {
        return ToolResult::Output(JsonObject()
                                      .Add(L"file", JsonString(file))
                                      .Add(L"exists", JsonBool(exists))
                                      .Add(L"chosenBy", JsonString(chosenBy))
                                      .Add(L"profileDirectories", JsonBool(profile))
                                      .Add(L"roaming", JsonBool(roaming))
                                      .Add(L"folder", JsonString(folder))
                                      .Add(L"defaultFile", JsonString(defaultFile))
                                      .Add(L"library", JsonString(library))
                                      .Text() +
                                  L"\n");
    }
    // With the rule by which a relative name became this path.
    const std::wstring chosen =
        invocation.file ? L"--file (exactly this path; a relative one is taken from the current "
                          L"folder)"
        : invocation.startupIniFile
            ? L"the -I switch of the start-up (a relative name is taken in the default INI "
              L"folder, and \".ini\" is appended unless it ends in it)"
            : L"default: the product name in the default INI folder";
    // The profile test has to come first, since a false roaming value alone does not tell local
    // application data from profile directories being off.
    const std::wstring mode = !profile
                                  ? L"profile directories off: a language folder beside the library"
                              : roaming ? L"per-user profile directories, roaming application data"
                                        : L"per-user profile directories, local application data";
    std::wstring out;
    out += L"file:          " + file + L"\n";
    out += L"exists:        " + std::wstring(exists ? L"yes" : L"no") + L"\n";
    out += L"chosen by:     " + chosen + L"\n";
    out += L"mode:          " + mode + L"\n";
    out += L"folder:        " + folder + L"\n";
    out += L"default file:  " + defaultFile + L"\n";
    out += L"library:       " + library + L"\n";
    return ToolResult::Output(out);
}

// Both forms walk the table by index from 0 and keep its order. With no rows, JSON output is an
// empty array and the text output is the heading alone.
ToolResult RunDirsCommand(const Invocation& invocation) {
    const DefaultDir& table = DefaultDir::Instance();
    const int rows = table.GetNumDirs();
    if (invocation.json) {
        std::vector<std::wstring> json;
        json.reserve(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            // The numbers go in as bare digits, which are valid JSON already; only the key needs
            // JsonString. The shell folder's name is left to the text form.
            json.push_back(JsonObject()
                               .Add(L"index", std::to_wstring(i))
                               .Add(L"key", JsonString(table.GetDirIniKey(i)))
                               .Add(L"dirId", std::to_wstring(table.GetDefaultDirID(i)))
                               .Add(L"csidl", std::to_wstring(table.GetDefaultCSID(i)))
                               .Text());
        }
        return ToolResult::Output(JsonArray(json) + L"\n");
    }
    // Starts at 3, the length of the heading "key", so that short keys cannot make the column
    // narrower than its heading. With a longest key of 11 characters the column is 13 wide, two of
    // them the gap.
    std::size_t keyWidth = 3;
    for (int i = 0; i < rows; ++i)
        keyWidth = std::max(keyWidth, std::wstring(table.GetDirIniKey(i)).size());
    // The fixed widths are the heading's length plus two: 7 for "index", 8 for "dir id", 7 for
    // "CSIDL". The rows below must use the same widths to stay aligned.
    std::wstring out = padded(L"index", 7) + padded(L"key", keyWidth + 2) + padded(L"dir id", 8) +
                       padded(L"CSIDL", 7) + L"shell folder\n";
    for (int i = 0; i < rows; ++i) {
        out += padded(std::to_wstring(i), 7) + padded(table.GetDirIniKey(i), keyWidth + 2) +
               padded(std::to_wstring(table.GetDefaultDirID(i)), 8) +
               padded(std::to_wstring(table.GetDefaultCSID(i)), 7) +
               shellFolderName(table.GetDefaultCSID(i)) + L"\n";
    }
    return ToolResult::Output(out);
}

} // namespace tarvo_ini
