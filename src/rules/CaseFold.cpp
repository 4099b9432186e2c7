#include "rules/CaseFold.h"

#include <algorithm>
#include <iterator>

namespace TarvoSDK {
namespace text {
namespace {

struct Run {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
    std::int32_t delta;
};

constexpr Run kRuns[] = {
#include "rules/CaseFoldTable.inc"
};

} // namespace

wchar_t FoldNonAscii(wchar_t c) {
    // A wchar_t, not a narrow char: a negative unit becomes a value past 0xFFFF, left as it is.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse)
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return c;
    const Run* end = std::end(kRuns);
    const Run* run = std::upper_bound(std::begin(kRuns), end, code,
                                      [](std::uint32_t v, const Run& r) { return v < r.first; });
    if (run == std::begin(kRuns))
        return c;
    --run;
    if (code > run->last || (code - run->first) % run->step != 0)
        return c;
    return static_cast<wchar_t>(static_cast<std::int32_t>(code) + run->delta);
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

} // namespace text
} // namespace TarvoSDK
