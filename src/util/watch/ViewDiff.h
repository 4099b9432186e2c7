// The changes that turn one view of a file's settings into another.
#pragma once

#include <vector>

#include "tarvoutil/Watch.h"
#include "util/watch/SettingsView.h"
#include "util/watch/WatchScope.h"

namespace TarvoSDK {
namespace watch {

// In the order that tarvoutil/Watch.h describes: for each section of `after`, in its order,
// the section's addition and then its keys added or changed, then its keys deleted; then, for
// each section of `before` that `after` lacks, its keys and then the section itself. A scope of
// one key reports no changes of sections. Empty when SameSettings(before, after).
std::vector<Util::Change> ChangesBetween(const SettingsView& before, const SettingsView& after,
                                         const WatchScope& scope);

} // namespace watch
} // namespace TarvoSDK
