#include "util/ini/LineBreakScan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TarvoSDK {
namespace ini {
namespace {

// What the searches hold as the first NUL or '=' while none was met.
constexpr std::size_t kUnset = ~std::size_t(0);

unsigned unitAt(const char* p, std::size_t at, bool bigEndian) {
    const auto first = static_cast<unsigned char>(p[at]);
    const auto second = static_cast<unsigned char>(p[at + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
}

bool isBreak(unsigned unit) {
    return unit == '\n' || unit == '\r';
}

LineScan unsetScan() {
    LineScan found;
    found.nul = found.equals = found.high = kUnset;
    return found;
}

// Sets what no unit before the break gave: the break itself.
LineScan completed(LineScan found) {
    if (found.nul == kUnset)
        found.nul = found.end;
    if (found.equals == kUnset)
        found.equals = found.end;
    if (found.high == kUnset)
        found.high = found.end;
    return found;
}

// The plain search of a line from byte `at` on, going on from what `found` holds of the bytes
// before it.
LineScan scanBytesFrom(const char* p, std::size_t at, std::size_t end, LineScan found) {
    for (; at < end; ++at) {
        const auto c = static_cast<unsigned char>(p[at]);
        if (isBreak(c))
            break;
        if (c == 0 && found.nul == kUnset)
            found.nul = at;
        if (c == '=' && found.equals == kUnset)
            found.equals = at;
        if (c >= 0x80 && found.high == kUnset)
            found.high = at;
    }
    found.end = at;
    return completed(found);
}

// The same of 16-bit units.
LineScan scanUnitsFrom(const char* p, std::size_t at, std::size_t last, bool bigEndian,
                       LineScan found) {
    for (; at < last; at += 2) {
        const unsigned unit = unitAt(p, at, bigEndian);
        if (isBreak(unit))
            break;
        if (unit == 0 && found.nul == kUnset)
            found.nul = at;
        if (unit == '=' && found.equals == kUnset)
            found.equals = at;
        if (unit >= 0xD800 && unit < 0xE000 && found.high == kUnset)
            found.high = at;
    }
    found.end = at < last ? at : last;
    return completed(found);
}

} // namespace

LineScan ScanLineBytesPlain(const char* p, std::size_t from, std::size_t end) {
    return scanBytesFrom(p, from, end, unsetScan());
}

LineScan ScanLineUnitsPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    return scanUnitsFrom(p, from, last, bigEndian, unsetScan());
}

void ClassifyByteBlockPlain(const char* p, std::size_t base, std::size_t end,
                            ByteBlockMasks& masks) {
    masks = ByteBlockMasks();
    const std::size_t stop = end - base < 64 ? end : base + 64;
    for (std::size_t at = base; at < stop; ++at) {
        const auto c = static_cast<unsigned char>(p[at]);
        const std::uint64_t bit = std::uint64_t(1) << (at - base);
        masks.breaks |= isBreak(c) ? bit : 0;
        masks.equals |= c == '=' ? bit : 0;
        masks.nulOrHigh |= c == 0 || c >= 0x80 ? bit : 0;
        masks.high |= c >= 0x80 ? bit : 0;
    }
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

unsigned bitsOf(__m128i matches) {
    return static_cast<unsigned>(_mm_movemask_epi8(matches));
}

// The masks of one block of sixteen bytes, a bit a byte: breaks, NULs, '=' and high bytes (or
// surrogates).
struct BlockBits {
    unsigned breaks = 0;
    unsigned nuls = 0;
    unsigned equals = 0;
    unsigned high = 0;
};

// Notes the first NUL, '=' and high byte (or surrogate) of the block at `at` where none was
// met before.
void noteFirsts(LineScan& found, std::size_t at, unsigned nuls, unsigned equals, unsigned high) {
    if (found.nul == kUnset && nuls != 0)
        found.nul = at + static_cast<unsigned>(__builtin_ctz(nuls));
    if (found.equals == kUnset && equals != 0)
        found.equals = at + static_cast<unsigned>(__builtin_ctz(equals));
    if (found.high == kUnset && high != 0)
        found.high = at + static_cast<unsigned>(__builtin_ctz(high));
}

// The blocks of a line from `at` on, `bitsOf(block)` giving each block's masks. True with
// `found` complete when the break lies in a block; else `at` is where the plain search goes on.
template <typename BitsOf>
bool scanBlocks(const char* p, std::size_t& at, std::size_t last, LineScan& found, BitsOf bits) {
    for (; at + 16 <= last; at += 16) {
        const BlockBits block = bits(load(p + at));
        if (block.breaks != 0) {
            const unsigned offset = static_cast<unsigned>(__builtin_ctz(block.breaks));
            const unsigned before = (1u << offset) - 1;
            noteFirsts(found, at, block.nuls & before, block.equals & before, block.high & before);
            found.end = at + offset;
            found = completed(found);
            return true;
        }
        noteFirsts(found, at, block.nuls, block.equals, block.high);
    }
    return false;
}

// A bit for each byte of the 16-bit units of `block` that are `lf` or `cr`.
unsigned unitMatches(__m128i block, __m128i lf, __m128i cr) {
    return bitsOf(_mm_or_si128(_mm_cmpeq_epi16(block, lf), _mm_cmpeq_epi16(block, cr)));
}

} // namespace

LineScan ScanLineBytes(const char* p, std::size_t from, std::size_t end) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    const __m128i equalsSign = _mm_set1_epi8('=');
    const auto bits = [&](__m128i block) {
        BlockBits b;
        b.breaks = bitsOf(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        b.nuls = bitsOf(_mm_cmpeq_epi8(block, zero));
        b.equals = bitsOf(_mm_cmpeq_epi8(block, equalsSign));
        b.high = bitsOf(block);
        return b;
    };
    LineScan found = unsetScan();
    std::size_t at = from;
    if (scanBlocks(p, at, end, found, bits))
        return found;
    return scanBytesFrom(p, at, end, found);
}

namespace {

// The masks of 64 bytes at `block`.
void classifyWholeBlock(const char* block, ByteBlockMasks& masks) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i equalsSign = _mm_set1_epi8('=');
    const __m128i one = _mm_set1_epi8(1);
    std::uint64_t breaks = 0;
    std::uint64_t equals = 0;
    std::uint64_t nulOrHigh = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        const __m128i bytes = load(block + 16 * part);
        const auto shift = static_cast<unsigned>(16 * part);
        breaks |= std::uint64_t(
                      bitsOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))))
                  << shift;
        equals |= std::uint64_t(bitsOf(_mm_cmpeq_epi8(bytes, equalsSign))) << shift;
        // As signed bytes, NUL and the bytes >= 0x80 are those below 1.
        nulOrHigh |= std::uint64_t(bitsOf(_mm_cmplt_epi8(bytes, one))) << shift;
    }
    std::uint64_t high = 0;
    // Most blocks hold neither, and need no mask of high bytes.
    if (nulOrHigh != 0)
        for (std::size_t part = 0; part < 4; ++part)
            high |= std::uint64_t(bitsOf(load(block + 16 * part))) << (16 * part);
    masks.breaks = breaks;
    masks.equals = equals;
    masks.nulOrHigh = nulOrHigh;
    masks.high = high;
}

} // namespace

void ClassifyByteBlock(const char* p, std::size_t base, std::size_t end, ByteBlockMasks& masks) {
    if (end - base < 64)
        ClassifyByteBlockPlain(p, base, end, masks);
    else
        classifyWholeBlock(p + base, masks);
}

LineScan ScanLineUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    const __m128i lf = _mm_set1_epi16(0x000A);
    const __m128i cr = _mm_set1_epi16(0x000D);
    const __m128i zero = _mm_setzero_si128();
    const __m128i equalsSign = _mm_set1_epi16(0x003D);
    const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    // Each unit sets the bits of both its bytes, so the first set bit is the unit's offset.
    // Big-endian units are swapped first, to compare as the little-endian ones.
    const auto bits = [&](__m128i block) {
        if (bigEndian)
            block = _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8));
        BlockBits b;
        b.breaks = unitMatches(block, lf, cr);
        b.nuls = bitsOf(_mm_cmpeq_epi16(block, zero));
        b.equals = bitsOf(_mm_cmpeq_epi16(block, equalsSign));
        b.high = bitsOf(_mm_cmpeq_epi16(_mm_and_si128(block, surrogateBits), surrogate));
        return b;
    };
    LineScan found = unsetScan();
    std::size_t at = from;
    if (scanBlocks(p, at, last, found, bits))
        return found;
    return scanUnitsFrom(p, at, last, bigEndian, found);
}

namespace {

// The bytes that `matches` sets (to 0xFF) in the blocks from `at` on, counted without a
// popcount instruction, which x86-64 does not promise: each match, as -1, is subtracted from a
// signed byte counter of its lane, and every 127 blocks (before a counter can saturate)
// _mm_sad_epu8 sums the counters into its two halves. `at` moves past the blocks.
template <typename Matches>
std::size_t countMatchedBytes(const char* p, std::size_t& at, std::size_t last, Matches matches) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t total = 0;
    while (at + 16 <= last) {
        const std::size_t blocks = (last - at) / 16 < 127 ? (last - at) / 16 : 127;
        __m128i counts = zero;
        for (std::size_t block = 0; block < blocks; ++block, at += 16)
            counts = _mm_subs_epi8(counts, matches(load(p + at)));
        const __m128i sums = _mm_sad_epu8(counts, zero);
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

LineScan ScanLineBytes(const char* p, std::size_t from, std::size_t end) {
    return ScanLineBytesPlain(p, from, end);
}

void ClassifyByteBlock(const char* p, std::size_t base, std::size_t end, ByteBlockMasks& masks) {
    ClassifyByteBlockPlain(p, base, end, masks);
}

namespace {

void classifyWholeBlock(const char* block, ByteBlockMasks& masks) {
    ClassifyByteBlockPlain(block, 0, 64, masks);
}

} // namespace

LineScan ScanLineUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    return ScanLineUnitsPlain(p, from, last, bigEndian);
}

std::size_t CountFeedBytes(const char* p, std::size_t from, std::size_t end) {
    return CountFeedBytesPlain(p, from, end);
}

std::size_t CountFeedUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian) {
    return CountFeedUnitsPlain(p, from, last, bigEndian);
}

#endif

// After the forms of the classification, so that they are inlined here.
void ByteLineSearch::classify(std::size_t base, ByteBlockMasks& masks) const {
    // A whole block before the end, whose masks hold no mark of it.
    if (!plain_ && base < end_ && end_ - base > kBlockMask + 1) {
        classifyWholeBlock(p_ + base, masks);
        return;
    }
    if (base > end_) {
        masks = ByteBlockMasks();
        return;
    }
    if (plain_)
        ClassifyByteBlockPlain(p_, base, end_, masks);
    else
        ClassifyByteBlock(p_, base, end_, masks);
    if (end_ - base <= kBlockMask)
        masks.breaks |= std::uint64_t(1) << (end_ - base);
}

void ByteLineSearch::moveTo(std::size_t base) {
    const std::size_t next = base + kBlockMask + 1;
    if (base == base_ + kBlockMask + 1)
        masks_[0] = masks_[1];
    else
        classify(base, masks_[0]);
    // Most blocks lie whole before the end.
    if (!plain_ && next < end_ && end_ - next > kBlockMask + 1)
        classifyWholeBlock(p_ + next, masks_[1]);
    else
        classify(next, masks_[1]);
    base_ = base;
}

LineScan ByteLineSearch::nextLong(std::size_t from) const {
    return plain_ ? ScanLineBytesPlain(p_, from, end_) : ScanLineBytes(p_, from, end_);
}

} // namespace ini
} // namespace TarvoSDK
