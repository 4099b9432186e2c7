/*
 * Implements the settings handle behind the C calls: its construction, its locking scope and its
 * lookups of values, names, sections and keys. Each handle owns a manager bound to one file, and
 * depending on its kind also a batch or a snapshot. A Use locks the handle and, where there is
 * one, activates that batch or snapshot for as long as it lives. Values and name lists are read
 * straight from the engine by path, while the existence checks go through the manager, whose
 * chosen section and cached section names are state shared by all calls on the handle.
 */
#include "config/capi/Handle.h"

#include <string_view>
#include <unordered_set>

#include "config/manager/Lengths.h"
#include "config/manager/NameList.h"
#include "rules/CaseFold.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Profile.h"

namespace tarvo_capi {
namespace {

// No value holds a line break, so the engine gives this fallback only for a missing key.
constexpr const wchar_t* kAbsent = L"\n";

// Must agree with FoldedEqual: names that compare equal need equal hashes, or the set would let a
// duplicate through.
struct FoldedHash {
    std::size_t operator()(std::wstring_view name) const {
        return TarvoSDK::text::FoldedHash(name);
    }
};

struct FoldedEqual {
    bool operator()(std::wstring_view a, std::wstring_view b) const {
        return TarvoSDK::text::EqualFolded(a, b);
    }
};

// The names of an engine name list, each once, in the spelling of its first appearance.
std::vector<std::wstring> distinctNames(const TarvoSDK::Array<wchar_t>& list,
                                        TarvoSDK::ULong count) {
    std::vector<std::wstring> names;
    // The views point into `list`, not into `names`, whose strings move when the vector grows;
    // `list` stays unchanged for the whole call. For Audio, AUDIO, Video the second insert finds
    // its match and the result is Audio, Video.
    std::unordered_set<std::wstring_view, FoldedHash, FoldedEqual> seen;
    TarvoSDK::config::ForEachName(list.Data(), count,
                                  TarvoSDK::config::LengthAsSize(list.LengthUsed()),
                                  [&](const wchar_t* name, std::size_t length) {
                                      if (seen.insert(std::wstring_view(name, length)).second)
                                          names.emplace_back(name, length);
                                      return true;
                                  });
    return names;
}

} // namespace

ManagerOnPath::ManagerOnPath(const std::wstring& path) : ConfigManager(nullptr, nullptr, 0) {
    setIniFilePath(path.c_str());
}

void ManagerOnPath::forgetSectionNames() {
    // Choosing the file again empties the cache; a copy, since the path lives in the manager.
    const std::wstring path = getIniFile();
    setIniFilePath(path.c_str());
}

} // namespace tarvo_capi

// The manager is built first because the batch and the snapshot take their path from it. `this->`
// is needed since the parameter hides the method of the same name. An UpdateView gets neither
// object.
tarvo_settings::tarvo_settings(const std::wstring& path, Kind kind_) : manager(path), kind(kind_) {
    if (kind == Kind::Batch)
        batch = std::make_unique<TarvoSDK::Util::ProfileBatch>(this->path());
    else if (kind == Kind::Snapshot)
        snapshot = std::make_unique<TarvoSDK::Util::ProfileSnapshot>(
            this->path(), TarvoSDK::Util::ProfileSnapshot::Activation::InReadingScopes);
}

// The lock comes first, so the batch or snapshot is activated only once this thread has the handle
// to itself. For a handle with neither, this is just the lock.
tarvo_settings::Use::Use(tarvo_settings& settings) : hold_(settings.lock) {
    if (settings.batch)
        collecting_.emplace(*settings.batch);
    if (settings.snapshot)
        reading_.emplace(*settings.snapshot);
}

std::optional<std::wstring> tarvo_settings::value(const std::wstring& section,
                                                  const std::wstring& key) {
    TarvoSDK::Array<wchar_t> buffer(8);
    const TarvoSDK::ULong count = TarvoSDK::Util::GetPrivateProfileStringW(
        section.c_str(), key.c_str(), tarvo_capi::kAbsent, buffer, path());
    std::wstring text(buffer.Data(), count);
    // A key that is present with nothing after its equals sign gives an empty string, not nullopt,
    // so callers can tell empty from missing.
    if (text == tarvo_capi::kAbsent)
        return std::nullopt;
    return text;
}

std::vector<std::wstring> tarvo_settings::sectionNames() {
    TarvoSDK::Array<wchar_t> list(8);
    const TarvoSDK::ULong count = TarvoSDK::Util::GetPrivateProfileSectionNamesW(list, path());
    return tarvo_capi::distinctNames(list, count);
}

std::vector<std::wstring> tarvo_settings::keyNames(const std::wstring& section) {
    TarvoSDK::Array<wchar_t> list(8);
    // A null key asks for the names of all keys in the section. With the empty fallback, a missing
    // section gives an empty list.
    const TarvoSDK::ULong count =
        TarvoSDK::Util::GetPrivateProfileStringW(section.c_str(), nullptr, L"", list, path());
    return tarvo_capi::distinctNames(list, count);
}

bool tarvo_settings::hasSection(const std::wstring& section) {
    // Without this the answer could come from section names cached earlier and miss a section
    // added or removed since.
    manager.forgetSectionNames();
    return manager.sectionExists(section.c_str()) != 0;
}

bool tarvo_settings::hasKey(const std::wstring& section, const std::wstring& key) {
    return in(section).keyExists(key.c_str()) != 0;
}

// The section stays chosen in the shared manager until the next call here, so use the returned
// reference at once and under the handle's lock.
ConfigManager& tarvo_settings::in(const std::wstring& section) {
    manager.setSection(section.c_str());
    return manager;
}
