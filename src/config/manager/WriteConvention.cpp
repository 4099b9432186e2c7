// The two engine calls that every value operation is built on.
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Profile.h"

// Every put and delete: the section-name cache stops being valid before the engine is asked,
// and the file is flushed even when the write failed, so that nothing stays pending.
int ConfigManager::writeThrough(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    sectionNameCacheValid = false;
    const int result = TarvoSDK::Util::WritePrivateProfileStringW(section, key, value, iniFile);
    TarvoSDK::Util::WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniFile);
    return result;
}

const TarvoSDK::Array<wchar_t>& ConfigManager::readValue(const wchar_t* key,
                                                         TarvoSDK::ULong& count) {
    return TarvoSDK::Util::ReadPrivateProfileText(sectionName, key, iniFile, count);
}
