#include "util/ini/LineBreakScan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TarvoSDK {
namespace ini {
namespace {

unsigned unitAt(const char* p, std::size_t at, bool bigEndian) {
    const auto first = static_cast<unsigned char>(p[at]);
    const auto second = static_cast<unsigned char>(p[at + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
}

bool isBreak(unsigned unit) {
    return unit == '\n' || unit == '\r';
}

} // namespace

ByteBreak FindByteBreakPlain(const char* p, std::size_t from, std::size_t end) {
    ByteBreak found;
    unsigned high = 0;
    std::size_t at = from;
    for (; at < end; ++at) {
        const auto c = static_cast<unsigned char>(p[at]);
        if (isBreak(c))
            break;
        high |= c;
    }
    found.at = at;
    found.high = high >= 0x80;
    return found;
}

std::size_t FindUnitBreakPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    std::size_t at = from;
    while (at < last && !isBreak(unitAt(p, at, bigEndian)))
        at += 2;
    return at < last ? at : last;
}

std::size_t CountFeedBytesPlain(const char* p, std::size_t from, std::size_t end) {
    std::size_t feeds = 0;
    for (std::size_t at = from; at < end; ++at)
        feeds += p[at] == '\n';
    return feeds;
}

std::size_t CountFeedUnitsPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    std::size_t feeds = 0;
    for (std::size_t at = from; at + 2 <= last; at += 2)
        feeds += unitAt(p, at, bigEndian) == '\n';
    return feeds;
}

#if defined(__SSE2__)

// Sixteen bytes at a time; the rest as the plain forms do it.
namespace {

__m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The bits of `mask` for the bytes of the 16-bit units `lf` and `cr` of `block`.
unsigned unitMatches(__m128i block, __m128i lf, __m128i cr) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, lf), _mm_cmpeq_epi16(block, cr))));
}

} // namespace

ByteBreak FindByteBreak(const char* p, std::size_t from, std::size_t end) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i seen = _mm_setzero_si128(); // every byte of the blocks passed, or-ed together
    std::size_t at = from;
    for (; at + 16 <= end; at += 16) {
        const __m128i block = load(p + at);
        const auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        if (breaks != 0) {
            const unsigned offset = static_cast<unsigned>(__builtin_ctz(breaks));
            const unsigned before =
                static_cast<unsigned>(_mm_movemask_epi8(block)) & ((1u << offset) - 1);
            ByteBreak found;
            found.at = at + offset;
            found.high = before != 0 || _mm_movemask_epi8(seen) != 0;
            return found;
        }
        seen = _mm_or_si128(seen, block);
    }
    ByteBreak found = FindByteBreakPlain(p, at, end);
    found.high = found.high || _mm_movemask_epi8(seen) != 0;
    return found;
}

std::size_t FindUnitBreak(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    const __m128i lf = _mm_set1_epi16(static_cast<short>(bigEndian ? 0x0A00 : 0x000A));
    const __m128i cr = _mm_set1_epi16(static_cast<short>(bigEndian ? 0x0D00 : 0x000D));
    std::size_t at = from;
    for (; at + 16 <= last; at += 16) {
        const unsigned breaks = unitMatches(load(p + at), lf, cr);
        if (breaks != 0)
            return at + static_cast<unsigned>(__builtin_ctz(breaks));
    }
    return FindUnitBreakPlain(p, at, last, bigEndian);
}

namespace {

// The bytes that `matches` sets (to 0xFF) in the blocks from `at` on, counted without a
// popcount instruction, which x86-64 does not promise: the matches, as ones, are summed by
// _mm_sad_epu8 into its two halves. `at` moves past the blocks.
template <typename Matches>
std::size_t countMatchedBytes(const char* p, std::size_t& at, std::size_t last, Matches matches) {
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    std::size_t total = 0;
    for (; at + 16 <= last; at += 16) {
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(matches(load(p + at)), ones), zero);
        total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    return total;
}

} // namespace

std::size_t CountFeedBytes(const char* p, std::size_t from, std::size_t end) {
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t at = from;
    const std::size_t feeds =
        countMatchedBytes(p, at, end, [&](__m128i block) { return _mm_cmpeq_epi8(block, lf); });
    return feeds + CountFeedBytesPlain(p, at, end);
}

std::size_t CountFeedUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    const __m128i lf = _mm_set1_epi16(static_cast<short>(bigEndian ? 0x0A00 : 0x000A));
    std::size_t at = from;
    // Each matching unit sets both of its bytes.
    const std::size_t feeds =
        countMatchedBytes(p, at, last, [&](__m128i block) { return _mm_cmpeq_epi16(block, lf); }) /
        2;
    return feeds + CountFeedUnitsPlain(p, at, last, bigEndian);
}

#else

ByteBreak FindByteBreak(const char* p, std::size_t from, std::size_t end) {
    return FindByteBreakPlain(p, from, end);
}

std::size_t FindUnitBreak(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    return FindUnitBreakPlain(p, from, last, bigEndian);
}

std::size_t CountFeedBytes(const char* p, std::size_t from, std::size_t end) {
    return CountFeedBytesPlain(p, from, end);
}

std::size_t CountFeedUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    return CountFeedUnitsPlain(p, from, last, bigEndian);
}

#endif

} // namespace ini
} // namespace TarvoSDK
