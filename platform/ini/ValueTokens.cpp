#include "platform/ini/ValueTokens.h"

// Token support lands with the expansion module; until then values pass exactly.
namespace TarvoSDK {
namespace ini {

bool TokensEnabled() { return false; }

bool ExpandValue(const wchar_t*, std::wstring&) { return false; }

void ContractValue(const wchar_t*, std::wstring&) {}

} // namespace ini
} // namespace TarvoSDK
