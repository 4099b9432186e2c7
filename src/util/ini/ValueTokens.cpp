#include "util/ini/ValueTokens.h"

#include "tarvoutil/Expansion.h"
#include "util/TokenRules.h"

namespace TarvoSDK {
namespace ini {

bool TokensEnabled() {
    return Util::EnvironmentExpansionSettings::Instance().IsExpansionEnabled();
}

bool ExpandValue(const wchar_t* file, std::wstring& value, std::size_t keep) {
    return Util::tokens::ExpandOnRead(file, value, keep);
}

void ContractValue(const wchar_t* file, std::wstring& value) {
    Util::tokens::ContractOnWrite(file, value);
}

} // namespace ini
} // namespace TarvoSDK
