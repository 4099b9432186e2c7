// Environment-variable token support and the INI rules that the engine applies with it.
#pragma once

#include <string>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

// The process-wide switch of token support. Off until a host enables it.
class TARVOUTIL_API EnvironmentExpansionSettings {
public:
    static EnvironmentExpansionSettings& Instance();

    void EnableExpansion(bool on);
    bool IsExpansionEnabled() const;

    EnvironmentExpansionSettings(const EnvironmentExpansionSettings&) = delete;
    EnvironmentExpansionSettings& operator=(const EnvironmentExpansionSettings&) = delete;

private:
    EnvironmentExpansionSettings();
};

// Per INI file: `token` stands for `rootFolder`. While token support is on, reads of a
// registered file expand %NAME% tokens of set environment variables in values, and a written
// value that begins with the root folder is stored with that prefix replaced by the token.
// Files without rules are read and written exactly.
class TARVOUTIL_API IniRuleSetMapper {
public:
    struct Rule {
        std::wstring rootFolder;
        std::wstring token;
    };

    static IniRuleSetMapper& Instance();

    // Records (or replaces) the rule of `iniFile`.
    void RegisterTarvoIniRules(const std::wstring& iniFile, const std::wstring& rootFolder,
                               const std::wstring& token);
    // The rule of `iniFile`, when one is registered: true and `out` filled.
    bool FindRule(const wchar_t* iniFile, Rule& out) const;

    IniRuleSetMapper(const IniRuleSetMapper&) = delete;
    IniRuleSetMapper& operator=(const IniRuleSetMapper&) = delete;

private:
    IniRuleSetMapper();
};

} // namespace Util
} // namespace TarvoSDK
