// The switch of token support and the registry of INI rules.
#include "tarvoutil/Expansion.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "rules/PathRules.h"
#include "tarvoutil/RegistryTesting.h"

namespace TarvoSDK {
namespace Util {
namespace {

// Lives outside the settings object, whose methods only store and load it. The release store pairs
// with the acquire load, so a thread that sees the switch on also sees what was written before it
// was turned on.
std::atomic<bool> gExpansionEnabled{false};

// Rules by the file's comparison key, so that spellings that Path equivalence matches by text
// (separators, ".", "..", case on Windows) find the same rule.
struct RuleRegistry {
    // Held shared for lookups and exclusively for changes to `rules`.
    mutable std::shared_mutex mutex;
    std::unordered_map<std::wstring, IniRuleSetMapper::Rule> rules;
    // Mirrors rules.size() for reading without the lock; it is stored while the lock is held
    // exclusively, so that it keeps step with the map.
    std::atomic<std::size_t> size{0};
};

// Built on first use, so a call from another static object's constructor already finds it ready.
RuleRegistry& registry() {
    static RuleRegistry instance;
    return instance;
}

std::wstring keyOf(const wchar_t* file) {
    return pathrules::ComparisonKey(file ? file : L"", pathrules::NativeStyle());
}

} // namespace

EnvironmentExpansionSettings::EnvironmentExpansionSettings() = default;

EnvironmentExpansionSettings& EnvironmentExpansionSettings::Instance() {
    static EnvironmentExpansionSettings instance;
    return instance;
}

void EnvironmentExpansionSettings::EnableExpansion(bool on) {
    gExpansionEnabled.store(on, std::memory_order_release);
}

bool EnvironmentExpansionSettings::IsExpansionEnabled() const {
    return gExpansionEnabled.load(std::memory_order_acquire);
}

IniRuleSetMapper::IniRuleSetMapper() = default;

IniRuleSetMapper& IniRuleSetMapper::Instance() {
    static IniRuleSetMapper instance;
    return instance;
}

void IniRuleSetMapper::RegisterTarvoIniRules(const std::wstring& iniFile,
                                             const std::wstring& rootFolder,
                                             const std::wstring& token) {
    std::wstring key = keyOf(iniFile.c_str());
    if (key.empty())
        return; // a nameless file cannot be read or written
    RuleRegistry& r = registry();
    const std::unique_lock<std::shared_mutex> lock(r.mutex);
    // A second registration under the same key replaces the earlier rule, so the last one wins.
    r.rules[std::move(key)] = Rule{rootFolder, token};
    r.size.store(r.rules.size(), std::memory_order_release);
}

bool IniRuleSetMapper::FindRule(const wchar_t* iniFile, Rule& out) const {
    RuleRegistry& r = registry();
    // While no rule is registered, a lookup ends here without building a key or taking the lock.
    if (!iniFile || !*iniFile || r.size.load(std::memory_order_acquire) == 0)
        return false;
    // Built before locking, which keeps the locked section down to the lookup and the copy.
    const std::wstring key = keyOf(iniFile);
    const std::shared_lock<std::shared_mutex> lock(r.mutex);
    const auto found = r.rules.find(key);
    if (found == r.rules.end())
        return false;
    // Copied while the lock is held, since a later registration may overwrite the stored rule. On
    // every false return `out` is left as it was.
    out = found->second;
    return true;
}

void RegistryTesting::ClearIniRules() {
    RuleRegistry& r = registry();
    const std::unique_lock<std::shared_mutex> lock(r.mutex);
    r.rules.clear();
    r.size.store(0, std::memory_order_release);
}

} // namespace Util
} // namespace TarvoSDK
