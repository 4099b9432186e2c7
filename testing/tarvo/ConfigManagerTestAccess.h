// Test access to ConfigManager's private members, which no public operation shows (the class
// names it a friend). Not installed.
#pragma once

#include "tarvo/ConfigManager.h"

// Static forwards into ConfigManager's private state, plus one to its private text parser. Only
// setCacheValid writes to a manager, and it flips just the flag: the cached names and their length
// stay as they were. The references from cache, company and product point into the manager, so
// they must not outlive it.
class ConfigManagerTestAccess {
public:
    static bool cacheValid(const ConfigManager& m) { return m.sectionNameCacheValid; }
    static void setCacheValid(ConfigManager& m, bool valid) { m.sectionNameCacheValid = valid; }
    static const TarvoSDK::Array<wchar_t>& cache(const ConfigManager& m) {
        return m.sectionNameCache;
    }
    static TarvoSDK::ULong cacheLength(const ConfigManager& m) { return m.sectionNameCacheLength; }
    static const WStr& company(const ConfigManager& m) { return m.companyName; }
    static const WStr& product(const ConfigManager& m) { return m.productName; }
    static TarvoSDK::ULong userValue(const ConfigManager& m) { return m.userValue; }
    static int Str2ULongArray(const wchar_t* text, int& count, TarvoSDK::ULong* values,
                              int capacity) {
        return ConfigManager::Str2ULongArray(text, count, values, capacity);
    }
};
