// What reads of a file return within a watch's scope: its sections and the values of their
// readable keys, in file order. The state that a watch compares before and after a change.
#pragma once

#include <string>
#include <vector>

namespace TarvoSDK {
namespace watch {

struct KeyValue {
    std::wstring name;   // as the file spells it
    std::wstring folded; // as names are compared
    std::wstring value;  // as reads return it
};

struct SectionValues {
    std::wstring name;
    std::wstring folded;
    std::vector<KeyValue> keys;
};

struct SettingsView {
    std::vector<SectionValues> sections;
};

// True when reads of either would return the same: the same sections and keys (names compared
// folded, so a change of case alone does not count) with the same values, in any order.
bool SameSettings(const SettingsView& a, const SettingsView& b);

} // namespace watch
} // namespace TarvoSDK
