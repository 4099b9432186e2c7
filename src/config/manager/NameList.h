// Walking a name list: null-terminated names followed by one more null, as the INI engine
// returns section and key names.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string_view>

#include "config/manager/NameMatch.h"

namespace TarvoSDK {
namespace config {

// Calls `handle(name, length)` for each name of `list` in order, while the offset of the next
// name is below `count` (the engine's count, which excludes the final null). `available` is the
// number of characters that the buffer really holds: a name that is not terminated inside it
// ends the walk, so a wrong count can never make the walk read outside the buffer. `handle`
// returns false to stop early. Returns false when the walk was stopped by `handle`.
template <typename Handle>
bool ForEachName(const wchar_t* list, std::size_t count, std::size_t available, Handle&& handle) {
    if (!list)
        return true;
    const std::size_t limit = count < available ? count : available;
    std::size_t position = 0;
    while (position < limit) {
        const wchar_t* name = list + position;
        const wchar_t* end = std::wmemchr(name, L'\0', available - position);
        if (!end)
            return true; // unterminated: the buffer ends inside this name
        const auto length = static_cast<std::size_t>(end - name);
        if (!handle(name, length))
            return false;
        position += length + 1;
    }
    return true;
}

// True when `wanted` equals one of the names of `list` without regard to case, by the walk of
// ForEachName.
inline bool ListHolds(const wchar_t* list, std::size_t count, std::size_t available,
                      std::wstring_view wanted) {
    if (!list)
        return false;
    return !ForEachName(list, count, available, [&](const wchar_t* name, std::size_t length) {
        return length != wanted.size() || !EqualIgnoringCase(name, wanted.data(), length);
    });
}

inline bool ListHolds(const wchar_t* list, std::size_t count, std::size_t available,
                      const wchar_t* wanted) {
    return wanted && ListHolds(list, count, available, std::wstring_view(wanted));
}

} // namespace config
} // namespace TarvoSDK
