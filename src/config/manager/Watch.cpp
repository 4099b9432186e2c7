// ConfigManager::Watch: a watch of the whole file, so that every section's addition and
// deletion reaches the section-name cache, narrowed to the caller's section or key when its
// changes are drained.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/CaseFold.h"
#include "rules/InputRules.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Watch.h"

namespace {

using TarvoSDK::Util::ChangeKind;
// (ConfigManager::Change is the manager's form of TarvoSDK::Util::Change.)
using EngineChange = TarvoSDK::Util::Change;

// SectionDeleted leaves the switch by its break and shares the final return, so a ChangeKind
// without a case of its own would also come out as SectionDeleted; a new kind needs its own case
// here.
ConfigManager::Change::Kind kindOf(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::KeyAdded:
        return ConfigManager::Change::KeyAdded;
    case ChangeKind::KeyChanged:
        return ConfigManager::Change::KeyChanged;
    case ChangeKind::KeyDeleted:
        return ConfigManager::Change::KeyDeleted;
    case ChangeKind::SectionAdded:
        return ConfigManager::Change::SectionAdded;
    case ChangeKind::SectionDeleted:
        break;
    }
    return ConfigManager::Change::SectionDeleted;
}

bool isSectionChange(ChangeKind kind) {
    return kind == ChangeKind::SectionAdded || kind == ChangeKind::SectionDeleted;
}

} // namespace

// The state of one running watch, freed by stop. The manager is borrowed, not owned: drain writes
// to its cache flag, so it must still exist at each drain.
struct ConfigManager::Watch::Impl {
    ConfigManager* manager = nullptr;
    std::optional<std::wstring> section; // trimmed; none: every section
    std::optional<std::wstring> key;     // trimmed
    TarvoSDK::Util::Watch watch;

    // Names match regardless of case. With section "Net" and key "Port", a KeyChanged of
    // "NET"/"port" passes, but a SectionDeleted of "Net" does not: a key watch reports key changes
    // alone.
    bool wanted(const EngineChange& change) const {
        if (section && !TarvoSDK::text::EqualFolded(change.section, *section))
            return false;
        if (key)
            return !isSectionChange(change.kind) && TarvoSDK::text::EqualFolded(change.key, *key);
        return true;
    }
};

ConfigManager::Watch::Watch() = default;

ConfigManager::Watch::~Watch() {
    stop();
}

int ConfigManager::Watch::start(ConfigManager& manager) {
    if (!manager.sectionSet) {
        stop();
        return 0;
    }
    // A copy: the manager's own string may change while the watch lives.
    const std::wstring section = manager.sectionName.data();
    return start(manager, section.c_str(), nullptr);
}

// An earlier watch ends before the arguments are looked at, so a start that returns 0 leaves no
// watch behind. A null section with a null key reports the whole file; a key needs its section.
int ConfigManager::Watch::start(ConfigManager& manager, const wchar_t* section,
                                const wchar_t* key) {
    stop();
    if (key && !section)
        return 0;
    auto impl = std::make_unique<Impl>();
    impl->manager = &manager;
    if (section)
        impl->section = std::wstring(TarvoSDK::ini::NameArgument(section));
    if (key)
        impl->key = std::wstring(TarvoSDK::ini::NameArgument(key));
    if ((section && !TarvoSDK::ini::IsSafeSection(section)) ||
        (key && !TarvoSDK::ini::IsSafeKey(key)))
        return 0;
    if (impl->watch.Start(manager.iniFile.data(), nullptr, nullptr) !=
        TarvoSDK::Util::WatchStart::Started)
        return 0;
    // Ownership passes to the raw pointer only once the engine watch has started; until then each
    // early return frees the Impl through the unique_ptr.
    impl_ = impl.release();
    return 1;
}

void ConfigManager::Watch::stop() {
    delete impl_;
    impl_ = nullptr;
}

int ConfigManager::Watch::isActive() const {
    return impl_ && impl_->watch.Active() ? 1 : 0;
}

std::intptr_t ConfigManager::Watch::pollHandle() const {
    return impl_ ? impl_->watch.PollHandle() : -1;
}

// Changes are gathered first and converted afterwards. The array is emptied even without a watch,
// so no entry of an earlier drain remains.
int ConfigManager::Watch::drain(TarvoSDK::Array<Change>& changes) {
    changes.SetLengthUsed(0, Change());
    if (!impl_)
        return 0;
    bool sectionsChanged = false;
    std::vector<EngineChange> found;
    impl_->watch.Drain([&](const std::vector<EngineChange>& drained) {
        for (const EngineChange& change : drained) {
            // Tested before the filter: for a watch of section "A", an added section "B" is not
            // returned to the caller but still invalidates the cache.
            sectionsChanged = sectionsChanged || isSectionChange(change.kind);
            if (impl_->wanted(change))
                found.push_back(change);
        }
    });
    // As after the manager's own writes: the next sectionExists reads the file again.
    if (sectionsChanged)
        impl_->manager->sectionNameCacheValid = false;
    // Counts appended entries, so it matches what `changes` holds even when an append fails and
    // ends the loop early.
    int count = 0;
    for (const EngineChange& change : found) {
        Change entry;
        entry.kind = kindOf(change.kind);
        entry.section = change.section.c_str();
        entry.key = change.key.c_str();
        entry.oldValue = change.oldValue.c_str();
        entry.newValue = change.newValue.c_str();
        if (!changes.Append(entry))
            break;
        ++count;
    }
    return count;
}
