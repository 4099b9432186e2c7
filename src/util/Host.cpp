// The host's identity, modes and folders, read afresh from the environment at every call.
#include "tarvoutil/Host.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "os/System.h"
#include "rules/PathRules.h"
#include "tarvoutil/HostTesting.h"

namespace {

// Counts of calls to the three mode queries, read by GetModeQueryCounts. They are atomic because
// queries may come from several threads at once.
std::atomic<std::uint64_t> gProfileDirectoryQueries{0};
std::atomic<std::uint64_t> gRoamingQueries{0};
std::atomic<std::uint64_t> gLowIntegrityQueries{0};

// The variable's text, or `fallback` when it is unset or empty.
std::wstring setting(const wchar_t* name, const wchar_t* fallback) {
    auto value = TarvoSDK::os::Current().GetEnvironmentValue(name);
    return value && !value->empty() ? *value : std::wstring(fallback);
}

// The same as a WStr, made without a second copy.
WStr settingText(const wchar_t* name, const wchar_t* fallback) {
    const auto value = TarvoSDK::os::Current().GetEnvironmentValue(name);
    // `value` lives until the WStr has been built, so the pointer from c_str() is still valid
    // here.
    return WStr(value && !value->empty() ? value->c_str() : fallback);
}

// "1" is on and "0" off; unset, empty or anything else gives `fallback`.
bool flag(const wchar_t* name, bool fallback) {
    const auto value = TarvoSDK::os::Current().GetEnvironmentValue(name);
    // The comparison is exact: "true" or "01" gives `fallback`, not on.
    if (value && *value == L"1")
        return true;
    if (value && *value == L"0")
        return false;
    return fallback;
}

} // namespace

// TryCSIDLDir reads the same variable with the same default. Change both together, or the reported
// name and the folder's name drift apart; the product and language names are paired in the same
// way.
WStr UtilityInterface::GetCompanyName() {
    return settingText(L"TARVOUTIL_COMPANY", L"Zevr");
}

WStr UtilityInterface::GetProductName() {
    return settingText(L"TARVOUTIL_PRODUCT", L"Tarvo");
}

bool IsUsingProfileDirectories() {
    ++gProfileDirectoryQueries;
    return flag(L"TARVOUTIL_PROFILE_DIRS", true);
}

bool IsUsingRoamingProfiles() {
    ++gRoamingQueries;
    return flag(L"TARVOUTIL_ROAMING", false);
}

// Builds shell folder, company, product, language and optional subfolder in that order, creates
// the result and returns it with one trailing separator. Without a shell folder `out` is empty and
// the result false.
bool TryCSIDLDir(int csidl, const wchar_t* subfolder, WStr& out) {
    using TarvoSDK::Util::pathrules::Append;
    const TarvoSDK::Util::pathrules::Style style = TarvoSDK::Util::pathrules::NativeStyle();
    std::wstring folder = TarvoSDK::os::Current().ShellFolderPath(csidl);
    if (folder.empty()) {
        out = L"";
        return false;
    }
    folder = Append(folder, setting(L"TARVOUTIL_COMPANY", L"Zevr"), style);
    folder = Append(folder, setting(L"TARVOUTIL_PRODUCT", L"Tarvo"), style);
    folder = Append(folder, setting(L"TARVOUTIL_LANGUAGE", L"en-US"), style);
    if (subfolder)
        folder = Append(folder, subfolder, style);
    // One separator at the end, however the subfolder ended.
    while (TarvoSDK::Util::pathrules::IsSeparator(folder.back(), style))
        folder.pop_back();
    // Created without the trailing separator, which is added afterwards. When creation fails,
    // `out` still receives the full path and only the return value tells.
    const bool created = TarvoSDK::os::Current().CreateDirectories(folder);
    folder.push_back(TarvoSDK::Util::pathrules::PreferredSeparator(style));
    out = folder.c_str();
    return created;
}

WStr UtilGetPluginIniFilename() {
    return settingText(L"TARVOUTIL_PLUGIN_INI", L"Plugin.ini");
}

bool UtilFileExists(const wchar_t* path, bool filesOnly) {
    if (!path || !*path)
        return false;
    const TarvoSDK::os::EntryKind kind = TarvoSDK::os::Current().KindOf(path);
    if (kind == TarvoSDK::os::EntryKind::Missing)
        return false;
    // filesOnly excludes directories alone, so an entry of kind Other still counts as existing.
    return !filesOnly || kind != TarvoSDK::os::EntryKind::Directory;
}

namespace TarvoSDK {
namespace Util {

// The variable overrides the system when it is exactly "1" or "0". Only otherwise is the process
// itself asked; going through flag() would need that answer beforehand, as its fallback argument.
bool IsTarvoRunningInLowIntegrityMode() {
    ++gLowIntegrityQueries;
    const auto value = os::Current().GetEnvironmentValue(L"TARVOUTIL_LOW_INTEGRITY");
    if (value && *value == L"1")
        return true;
    if (value && *value == L"0")
        return false;
    return os::Current().ProcessRunsAtLowIntegrity();
}

WStr GetLanguagePackDirName() {
    return settingText(L"TARVOUTIL_LANGUAGE", L"en-US");
}

namespace HostTesting {

// The counters are loaded one after another, so queries running meanwhile can leave the three
// numbers from slightly different moments.
ModeQueryCounts GetModeQueryCounts() {
    return ModeQueryCounts{gProfileDirectoryQueries.load(), gRoamingQueries.load(),
                           gLowIntegrityQueries.load()};
}

} // namespace HostTesting
} // namespace Util
} // namespace TarvoSDK
