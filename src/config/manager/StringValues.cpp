// String values: reads into a fixed buffer or a WStr, the length query, putString and the
// flush. Every put goes through writeThrough, the write convention.
#include <cwchar>

#include "config/manager/Lengths.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Profile.h"

int ConfigManager::getString(const wchar_t* key, int* length, wchar_t* buffer, int size) {
    if (length)
        *length = 0;
    if (!sectionSet)
        return 0;
    if (buffer) {
        // A negative size would become a huge unsigned count: treat it as 0, which leaves the
        // buffer untouched.
        const TarvoSDK::ULong cells = size > 0 ? static_cast<TarvoSDK::ULong>(size) : 0;
        return static_cast<int>(TarvoSDK::Util::GetPrivateProfileStringW(sectionName, key, L"",
                                                                         buffer, cells, iniFile));
    }
    if (!length)
        return 0;
    // The length query: the engine's buffer holds the value and its terminator, so its used
    // length is the size of a fixed buffer that takes the whole value.
    TarvoSDK::ULong count = 0;
    const TarvoSDK::Array<wchar_t>& value = readValue(key, count);
    *length = TarvoSDK::config::LengthAsInt(value.LengthUsed());
    return 0;
}

int ConfigManager::getString(const wchar_t* key, wchar_t* buffer, int size) {
    return getString(key, nullptr, buffer, size);
}

int ConfigManager::getString(const wchar_t* key, WStr& str) {
    if (!sectionSet)
        return 0; // no current section: `str` keeps its text
    // One read of the whole value (one look at the file), copied into `str`.
    TarvoSDK::ULong count = 0;
    const TarvoSDK::Array<wchar_t>& value = readValue(key, count);
    if (value.LengthUsed() == 0)
        return 0; // no storage for the value: `str` keeps its text
    const int length = TarvoSDK::config::LengthAsInt(count);
    wchar_t* buffer = str.dataForWrite(length);
    std::wmemcpy(buffer, value.Data(), static_cast<std::size_t>(length));
    buffer[length] = L'\0';
    return length;
}

int ConfigManager::get(const wchar_t* key, WStr& str) {
    return getString(key, str);
}

int ConfigManager::get(const wchar_t* key, int& length, wchar_t* buffer, int size) {
    return getString(key, &length, buffer, size);
}

int ConfigManager::get(const wchar_t* key, int& length, std::nullptr_t, int size) {
    return getString(key, &length, nullptr, size);
}

int ConfigManager::putString(const wchar_t* key, const wchar_t* value) {
    if (!sectionSet)
        return 0;
    // A null value deletes the key, a null key the whole current section.
    return writeThrough(sectionName, key, value);
}

int ConfigManager::put(const wchar_t* key, const wchar_t* value) {
    return putString(key, value);
}

void ConfigManager::flushIniFile() {
    TarvoSDK::Util::WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniFile);
}
