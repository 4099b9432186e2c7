// Provisional engine entry points: every read finds nothing and every write fails, until the
// engine proper replaces this file.
#include "tarvoutil/Profile.h"

namespace TarvoSDK {
namespace Util {

ULong GetPrivateProfileStringW(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t* buffer,
                               ULong size, const wchar_t*) {
    if (buffer && size > 0)
        buffer[0] = L'\0';
    return 0;
}

ULong GetPrivateProfileStringW(const wchar_t*, const wchar_t*, const wchar_t*,
                               Array<wchar_t>& buffer, const wchar_t*) {
    buffer.SetLengthUsed(0);
    buffer.SetLengthUsed(1, L'\0');
    return 0;
}

ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t*) {
    buffer.SetLengthUsed(0);
    buffer.SetLengthUsed(1, L'\0');
    return 0;
}

int WritePrivateProfileStringW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return 0;
}

} // namespace Util
} // namespace TarvoSDK
