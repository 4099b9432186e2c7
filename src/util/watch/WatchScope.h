// What a watch looks at: the whole file, one section, or one key of one section.
#pragma once

#include <optional>
#include <string>

namespace TarvoSDK {
namespace watch {

struct WatchScope {
    std::optional<std::wstring> section; // trimmed as reads trim it; none: every section
    std::optional<std::wstring> key;     // trimmed; only with a section
};

} // namespace watch
} // namespace TarvoSDK
