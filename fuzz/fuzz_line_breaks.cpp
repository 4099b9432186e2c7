// The vector searches for line breaks against the plain ones, from every start in the input:
// the first CR or LF byte and, before it, the first NUL and '=' and whether a byte >= 0x80
// came; the same of 16-bit units in either byte order (a surrogate for the high byte); and the
// number of line feeds; and the block-wise search of byte lines stepping from line to line.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fuzz/support/Check.h"
#include "util/ini/LineBreakScan.h"

using namespace TarvoSDK::ini;

namespace {

bool same(const LineScan& a, const LineScan& b) {
    return a.end == b.end && a.nul == b.nul && a.equals == b.equals && a.high == b.high;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every start is searched from, so the input is kept short.
    constexpr std::size_t kLongest = 4096;
    const auto* p = reinterpret_cast<const char*>(data);
    const std::size_t n = size < kLongest ? size : kLongest;
    for (std::size_t from = 0; from <= n; ++from) {
        FUZZ_CHECK(same(ScanLineBytes(p, from, n), ScanLineBytesPlain(p, from, n)));
        FUZZ_CHECK(CountFeedBytes(p, from, n) == CountFeedBytesPlain(p, from, n));
        const std::size_t last = n - (n - from) % 2;
        for (const bool bigEndian : {false, true}) {
            FUZZ_CHECK(same(ScanLineUnits(p, from, last, bigEndian),
                            ScanLineUnitsPlain(p, from, last, bigEndian)));
            FUZZ_CHECK(CountFeedUnits(p, from, last, bigEndian) ==
                       CountFeedUnitsPlain(p, from, last, bigEndian));
        }
    }
    // The block-wise search, line after line as the scanner steps, in both of its forms.
    for (const bool plain : {false, true}) {
        ByteLineSearch search(p, n, plain);
        for (std::size_t from = 0; from < n;) {
            const LineScan found = search.Next(from);
            FUZZ_CHECK(same(found, ScanLineBytesPlain(p, from, n)));
            from = found.end + 1;
        }
    }
    return 0;
}
