// ConfigManager: construction, copies, the default INI directory, the INI file and the current
// section. Nothing here opens, creates or tests the INI file.
#include "tarvo/ConfigManager.h"

#include <string>
#include <utility>

#include "config/manager/LibraryFile.h"
#include "config/startup/InstallationRecord.h"
#include "rules/IniNameRules.h"
#include "tarvoutil/Host.h"

namespace {

// Shell folders of the per-user settings.
constexpr int kRoamingAppData = 26;
constexpr int kLocalAppData = 28;

// The default INI directory outside profile mode, appended to `out`: beside the library's own
// file (not the host program's), in the language folder. Without a module path only the
// language folder is appended, a relative directory. `extra` characters are reserved after it.
void appendLibraryDirectory(std::wstring& out, std::size_t extra) {
    const TarvoSDK::config::PathStyle style = TarvoSDK::config::NativePathStyle();
    const std::wstring& module = TarvoSDK::config::LibraryFile();
    const std::size_t last = module.rfind(TarvoSDK::config::SeparatorOf(style));
    const std::size_t folder = last == std::wstring::npos ? 0 : last + 1;
    const WStr language = TarvoSDK::Util::GetLanguagePackDirName();
    out.reserve(out.size() + folder + static_cast<std::size_t>(language.Length()) + 1 + extra);
    out.append(module, 0, folder).append(language.data());
    out.push_back(TarvoSDK::config::SeparatorOf(style));
}

// The default INI directory in the given mode.
void defaultDirectory(bool profileMode, WStr& out) {
    if (profileMode) {
        // The per-user folder already names the language; its result flag is of no use here:
        // whatever it left in `out` is the directory.
        TryCSIDLDir(IsUsingRoamingProfiles() ? kRoamingAppData : kLocalAppData, L"", out);
        return;
    }
    // Without a module path the language folder follows what `out` held.
    std::wstring directory =
        TarvoSDK::config::LibraryFile().empty() ? std::wstring(out.data()) : std::wstring();
    appendLibraryDirectory(directory, 0);
    out = directory.c_str();
}

} // namespace

ConfigManager::ConfigManager(const wchar_t* company, const wchar_t* product, TarvoSDK::ULong value)
    : companyName(company ? WStr(company) : UtilityInterface::GetCompanyName()),
      productName(product ? WStr(product) : UtilityInterface::GetProductName()), userValue(value),
      sectionNameCache(8) {
    // One look at the mode serves both the directory and the installation record.
    const bool profileMode = IsUsingProfileDirectories();
    const std::size_t nameLength = static_cast<std::size_t>(productName.Length()) +
                                   std::char_traits<wchar_t>::length(TarvoSDK::config::kIniEnding);
    std::wstring path;
    if (profileMode) {
        WStr directory;
        defaultDirectory(profileMode, directory);
        // The default per-user file, when a write of this process creates it, names this
        // installation, so that the validation of the next start keeps it.
        TarvoSDK::startup::RecordInstallationInNewDefaultFile(directory);
        path.reserve(static_cast<std::size_t>(directory.Length()) + nameLength);
        path.append(directory.data());
    } else {
        // Composed in one string, the file's name after the directory.
        appendLibraryDirectory(path, nameLength);
    }
    // Composed as it stands: a product name that ends in ".ini" gets a second one.
    path.append(productName.data()).append(TarvoSDK::config::kIniEnding);
    iniFile = path.c_str();
}

ConfigManager::ConfigManager(const ConfigManager& other)
    : companyName(other.companyName), productName(other.productName), userValue(other.userValue),
      iniFile(other.iniFile), sectionSet(other.sectionSet), sectionName(other.sectionName),
      sectionNameCache(other.sectionNameCache),
      sectionNameCacheLength(other.sectionNameCacheLength),
      sectionNameCacheValid(other.sectionNameCacheValid) {
    // When the cache's storage could not be copied (the out-of-memory hook returned), the copy
    // must not search an empty buffer as if it held the list: it reads the file again instead.
    if (sectionNameCache.LengthUsed() < other.sectionNameCache.LengthUsed())
        sectionNameCacheValid = false;
}

ConfigManager& ConfigManager::operator=(const ConfigManager& other) {
    if (this == &other)
        return *this;
    companyName = other.companyName;
    productName = other.productName;
    userValue = other.userValue;
    iniFile = other.iniFile;
    sectionSet = other.sectionSet;
    sectionName = other.sectionName;
    sectionNameCache = other.sectionNameCache;
    sectionNameCacheLength = other.sectionNameCacheLength;
    sectionNameCacheValid = other.sectionNameCacheValid &&
                            sectionNameCache.LengthUsed() >= other.sectionNameCache.LengthUsed();
    return *this;
}

// The members go in reverse order: the cache's storage first, then the strings.
ConfigManager::~ConfigManager() = default;

void ConfigManager::calculateINIFilePath(WStr& out) {
    defaultDirectory(IsUsingProfileDirectories(), out);
}

WStr ConfigManager::getDefaultINIFilename() {
    WStr name = UtilityInterface::GetProductName();
    name += WStr(TarvoSDK::config::kIniEnding);
    return name;
}

WStr ConfigManager::loadDefaultINIFilePath() {
    WStr directory;
    calculateINIFilePath(directory);
    return directory;
}

int ConfigManager::setIniFile(const wchar_t* name) {
    if (!name)
        return 0;
    sectionNameCacheValid = false;
    const TarvoSDK::config::PathStyle style = TarvoSDK::config::NativePathStyle();
    // The default directory is asked for only when the name needs it: in profile mode asking
    // creates the per-user folder.
    std::wstring directory;
    if (!TarvoSDK::config::IsAbsoluteIniName(name, style)) {
        WStr defaultDirectory;
        calculateINIFilePath(defaultDirectory);
        directory = defaultDirectory.data();
    }
    iniFile = TarvoSDK::config::ComposeIniPath(name, directory, style).c_str();
    return 1;
}

int ConfigManager::setIniFilePath(const wchar_t* path) {
    if (!path)
        return 0;
    sectionNameCacheValid = false;
    iniFile = path;
    return 1;
}

const wchar_t* ConfigManager::getIniFile() {
    return iniFile.data();
}

void ConfigManager::setSection(const wchar_t* name) {
    if (!name) {
        sectionSet = 0; // the old name stays, for deleteKey
        return;
    }
    sectionName = name;
    sectionSet = 1;
}

const wchar_t* ConfigManager::getSectionName() {
    return sectionSet ? sectionName.data() : nullptr;
}
