// Walking a name list: null-terminated names followed by one more null, as the INI engine
// returns section and key names.
#pragma once

#include <cstddef>

namespace TarvoSDK {
namespace config {

// Calls `handle(name)` for each name of `list` in order, while the offset of the next name is
// below `count` (the engine's count, which excludes the final null). `available` is the number
// of characters that the buffer really holds: a name that is not terminated inside it ends the
// walk, so a wrong count can never make the walk read outside the buffer. `handle` returns
// false to stop early. Returns false when the walk was stopped by `handle`.
template <typename Handle>
bool ForEachName(const wchar_t* list, std::size_t count, std::size_t available, Handle&& handle) {
    if (!list)
        return true;
    const std::size_t limit = count < available ? count : available;
    std::size_t position = 0;
    while (position < limit) {
        std::size_t end = position;
        while (end < available && list[end] != L'\0')
            ++end;
        if (end == available)
            return true; // unterminated: the buffer ends inside this name
        if (!handle(list + position))
            return false;
        position = end + 1;
    }
    return true;
}

} // namespace config
} // namespace TarvoSDK
