/*
 * Folds names through a table of runs. The hash and the equality test both use Fold, so names that
 * compare equal also hash equal. Fold sends units from 0x80 up to FoldNonAscii, which returns a
 * unit unchanged when no run covers it.
 */
#include "platform/ini/CaseFold.h"

#include <algorithm>
#include <iterator>

namespace TarvoSDK {
namespace ini {
namespace {

struct Run {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
    std::int32_t delta;
};

constexpr Run kRuns[] = {
#include "platform/ini/CaseFoldTable.inc"
};

} // namespace

wchar_t FoldNonAscii(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return c;
    const Run* end = std::end(kRuns);
    // The last run starting at or before code is the only candidate, so the table must be sorted
    // by first, without overlaps.
    const Run* run = std::upper_bound(std::begin(kRuns), end, code,
                                      [](std::uint32_t v, const Run& r) { return v < r.first; });
    if (run == std::begin(kRuns))
        return c;
    --run;
    // With first 10, last 14 and step 2, 12 folds but 11 and 15 do not.
    if (code > run->last || (code - run->first) % run->step != 0)
        return c;
    return static_cast<wchar_t>(static_cast<std::int32_t>(code) + run->delta);
}

std::uint32_t FoldedHash(std::wstring_view name) {
    std::uint32_t hash = 2166136261u;
    for (const wchar_t c : name) {
        hash ^= static_cast<std::uint32_t>(Fold(c));
        hash *= 16777619u;
    }
    // Spread the bits, since tables use the low ones.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

bool EqualFolded(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

} // namespace ini
} // namespace TarvoSDK
