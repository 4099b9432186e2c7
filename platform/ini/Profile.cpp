// The four profile functions of tarvoutil, on the process's engine.
#include "tarvoutil/Profile.h"

#include "platform/ini/Engine.h"

namespace TarvoSDK {
namespace Util {

// A null buffer or a size of 0 returns 0 before the file is looked at. Otherwise a null section
// lists the sections, and a null key the keys of the section.
ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, wchar_t* buffer, ULong size,
                               const wchar_t* file) {
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, size, file);
}

ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, Array<wchar_t>& buffer,
                               const wchar_t* file) {
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, file);
}

// The null section alone selects the list; Read returns before it looks at key or default.
ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t* file) {
    return ini::Engine::Instance().Read(nullptr, nullptr, nullptr, buffer, file);
}

// A null value deletes the key, a null key the section. An edit that changes nothing also returns
// 1.
int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file) {
    return ini::Engine::Instance().Write(section, key, value, file);
}

} // namespace Util
} // namespace TarvoSDK
