// Sections and keys: existence, enumeration, deletion, and the section-name cache that
// sectionExists answers from.
#include "config/manager/Lengths.h"
#include "config/manager/NameList.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/ProfileInput.h"

namespace {

using TarvoSDK::config::ForEachName;
using TarvoSDK::config::LengthAsSize;

// Empties `names` but keeps its storage, so that the names appended next reuse it.
void empty(TarvoSDK::Array<WStr>& names) {
    names.SetLengthUsed(0, WStr());
}

// Appends every name of a list; stops when the array cannot grow. Each name is copied once,
// into an empty element appended for it; if that copy throws, the element goes again, so that
// `names` holds exactly the names appended before.
void appendNames(const wchar_t* list, std::size_t count, std::size_t available,
                 TarvoSDK::Array<WStr>& names) {
    ForEachName(list, count, available, [&names](const wchar_t* name, std::size_t) {
        if (!names.Append(WStr()))
            return false;
        const TarvoSDK::ArrayLength last = names.LengthUsed() - 1;
        try {
            names[last] = name;
        } catch (...) {
            names.SetLengthUsed(last, WStr());
            throw;
        }
        return true;
    });
}

} // namespace

int ConfigManager::deleteKey(const wchar_t* key) {
    // A null key would make the engine delete the whole section: never from a key delete.
    if (!key)
        return 0;
    // The section is the last one set, also after setSection(nullptr).
    return writeThrough(sectionName, key, nullptr);
}

int ConfigManager::deleteSection(const wchar_t* section) {
    // The current section stays current: the next put writes it anew. A null name makes the
    // write a flush.
    return writeThrough(section, nullptr, nullptr);
}

void ConfigManager::getAllSectionNames(TarvoSDK::Array<WStr>& names) {
    empty(names);
    if (!(iniFile != 0))
        return;
    // Read afresh, never from the cache; the cache is left invalid.
    sectionNameCacheValid = false;
    TarvoSDK::Array<wchar_t> list(8);
    const TarvoSDK::ULong count = TarvoSDK::Util::GetPrivateProfileSectionNamesW(list, iniFile);
    if (count != 0)
        appendNames(list.Data(), count, LengthAsSize(list.LengthUsed()), names);
}

int ConfigManager::getSectionKeyNames(TarvoSDK::Array<WStr>& names) {
    empty(names);
    int needed = 0;
    getSectionKeyNames(&needed, nullptr, 0);
    if (needed == 0)
        return 0; // no current section
    TarvoSDK::Array<wchar_t> list(8);
    if (!list.SetLengthUsed(static_cast<TarvoSDK::ArrayLength>(needed), L'\0'))
        return 0; // no storage for the list: nothing is read
    const TarvoSDK::ULong count =
        getSectionKeyNames(nullptr, list.Data(), static_cast<TarvoSDK::ULong>(needed));
    if (count != 0)
        appendNames(list.Data(), count, LengthAsSize(list.LengthUsed()), names);
    return 1;
}

TarvoSDK::ULong ConfigManager::getSectionKeyNames(int* count, wchar_t* buffer,
                                                  TarvoSDK::ULong size) {
    if (count)
        *count = 0;
    if (buffer) {
        if (size == 0)
            return 0;
        buffer[0] = L'\0';
        if (size <= 2)
            return 0; // no room for a name and the list's two nulls
    }
    if (!sectionSet)
        return 0;
    if (buffer)
        return TarvoSDK::Util::GetPrivateProfileStringW(sectionName, nullptr, L"", buffer, size,
                                                        iniFile);
    if (count) {
        // The length query: the buffer's used length covers the list and its final null.
        TarvoSDK::Array<wchar_t> list(8);
        TarvoSDK::Util::GetPrivateProfileStringW(sectionName, nullptr, L"", list, iniFile);
        *count = TarvoSDK::config::LengthAsInt(list.LengthUsed());
    }
    return 0;
}

TarvoSDK::ULong ConfigManager::getSectionKeyNames(wchar_t* buffer, TarvoSDK::ULong size) {
    return getSectionKeyNames(nullptr, buffer, size);
}

int ConfigManager::keyExists(const wchar_t* key) {
    if (!sectionSet || !key)
        return 0;
    // Read on every call: nothing about keys is cached.
    TarvoSDK::Array<wchar_t> list(8);
    const TarvoSDK::ULong count =
        TarvoSDK::Util::GetPrivateProfileStringW(sectionName, nullptr, L"", list, iniFile);
    if (count == 0)
        return 0;
    // The name as reads match it: the engine lists names trimmed, and trims the names it is given.
    return TarvoSDK::config::ListHolds(list.Data(), count, LengthAsSize(list.LengthUsed()),
                                       TarvoSDK::Util::ProfileName(key))
               ? 1
               : 0;
}

int ConfigManager::sectionExists(const wchar_t* section) {
    if (!section)
        return 0;
    // A cache whose storage is missing (a copy that could not get any) is never searched.
    const bool usable = sectionNameCacheValid &&
                        (sectionNameCacheLength == 0 || sectionNameCache.Data() != nullptr);
    if (!usable) {
        // The buffer is reused: the engine replaces its old text.
        sectionNameCacheLength = TarvoSDK::Util::GetPrivateProfileStringW(
            nullptr, nullptr, L"", sectionNameCache, iniFile);
        sectionNameCacheValid = true;
    }
    if (sectionNameCacheLength == 0)
        return 0;
    return TarvoSDK::config::ListHolds(sectionNameCache.Data(), sectionNameCacheLength,
                                       LengthAsSize(sectionNameCache.LengthUsed()),
                                       TarvoSDK::Util::ProfileName(section))
               ? 1
               : 0;
}
