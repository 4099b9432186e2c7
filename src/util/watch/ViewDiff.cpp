#include "util/watch/ViewDiff.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace TarvoSDK {
namespace watch {
namespace {

// Positions by folded name.
template <typename Item>
std::unordered_map<std::wstring_view, std::size_t> positions(const std::vector<Item>& items) {
    std::unordered_map<std::wstring_view, std::size_t> found;
    found.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        found.emplace(items[i].folded, i);
    return found;
}

template <typename Item>
const Item* lookup(const std::unordered_map<std::wstring_view, std::size_t>& index,
                   const std::vector<Item>& items, const std::wstring& folded) {
    const auto found = index.find(folded);
    return found == index.end() ? nullptr : &items[found->second];
}

Util::Change change(Util::ChangeKind kind, const std::wstring& section, const std::wstring& key,
                    const std::wstring& oldValue, const std::wstring& newValue) {
    return Util::Change{kind, section, key, oldValue, newValue};
}

// The keys of one section that exists before (or not: null) and after.
void keysChanged(const SectionValues* before, const SectionValues& after,
                 std::vector<Util::Change>& out) {
    static const std::vector<KeyValue> kNone;
    const std::vector<KeyValue>& old = before ? before->keys : kNone;
    const auto oldIndex = positions(old);
    for (const KeyValue& key : after.keys) {
        const KeyValue* was = lookup(oldIndex, old, key.folded);
        if (!was)
            out.push_back(change(Util::ChangeKind::KeyAdded, after.name, key.name, {}, key.value));
        else if (was->value != key.value)
            out.push_back(
                change(Util::ChangeKind::KeyChanged, after.name, key.name, was->value, key.value));
    }
    if (old.empty())
        return;
    const auto newIndex = positions(after.keys);
    for (const KeyValue& key : old) {
        if (!lookup(newIndex, after.keys, key.folded))
            out.push_back(
                change(Util::ChangeKind::KeyDeleted, after.name, key.name, key.value, {}));
    }
}

bool sameKeys(const SectionValues& a, const SectionValues& b) {
    if (a.keys.size() != b.keys.size())
        return false;
    const auto index = positions(b.keys);
    return std::all_of(a.keys.begin(), a.keys.end(), [&](const KeyValue& key) {
        const KeyValue* other = lookup(index, b.keys, key.folded);
        return other && other->value == key.value;
    });
}

} // namespace

bool SameSettings(const SettingsView& a, const SettingsView& b) {
    if (a.sections.size() != b.sections.size())
        return false;
    const auto index = positions(b.sections);
    return std::all_of(a.sections.begin(), a.sections.end(), [&](const SectionValues& section) {
        const SectionValues* other = lookup(index, b.sections, section.folded);
        return other && sameKeys(section, *other);
    });
}

std::vector<Util::Change> ChangesBetween(const SettingsView& before, const SettingsView& after,
                                         const WatchScope& scope) {
    const bool sections = !scope.key;
    std::vector<Util::Change> out;
    const auto oldIndex = positions(before.sections);
    for (const SectionValues& section : after.sections) {
        const SectionValues* was = lookup(oldIndex, before.sections, section.folded);
        if (!was && sections)
            out.push_back(change(Util::ChangeKind::SectionAdded, section.name, {}, {}, {}));
        keysChanged(was, section, out);
    }
    const auto newIndex = positions(after.sections);
    for (const SectionValues& section : before.sections) {
        if (lookup(newIndex, after.sections, section.folded))
            continue;
        for (const KeyValue& key : section.keys)
            out.push_back(
                change(Util::ChangeKind::KeyDeleted, section.name, key.name, key.value, {}));
        if (sections)
            out.push_back(change(Util::ChangeKind::SectionDeleted, section.name, {}, {}, {}));
    }
    return out;
}

} // namespace watch
} // namespace TarvoSDK
