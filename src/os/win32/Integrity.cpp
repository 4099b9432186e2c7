// Windows: the integrity level of the process token.
#include "os/RealSystem.h"

#include <vector>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

// False also stands for every query that fails, so a caller cannot tell an unknown level from
// medium or higher.
bool RealSystem::ProcessRunsAtLowIntegrity() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return false;
    const win32::ScopedHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
    // The sizing call has no buffer and is expected to fail; only the size it leaves counts.
    if (size == 0)
        return false;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), size, &size))
        return false;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    const PSID sid = label->Label.Sid;
    if (!sid || !::IsValidSid(sid))
        return false;
    const UCHAR count = *::GetSidSubAuthorityCount(sid);
    if (count == 0)
        return false;
    // The last sub-authority holds the level: S-1-16-4096 has one, so index 0 gives 4096, below
    // medium's 8192, hence true.
    const DWORD level = *::GetSidSubAuthority(sid, static_cast<DWORD>(count - 1));
    return level < SECURITY_MANDATORY_MEDIUM_RID;
}

} // namespace os
} // namespace TarvoSDK
