// The searches of the codec that run over every byte of a file: where the next line break is
// (with what the line holds before it), and how many line feeds a file holds. Each has a plain form
// and a vector form (SSE2, which every x86-64 processor has; elsewhere the vector form is the plain
// one), which give the same answers on every input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarvoSDK {
namespace ini {

// What one search of a line finds: where it breaks, and before that its first NUL, its first
// '=' and its first byte >= 0x80 (bytes) or surrogate unit (16-bit units), so that the line is
// split, and its UTF-8 checked from its first non-ASCII byte on, without searching it again.
struct LineScan {
    std::size_t end = 0;    // the offset of the first CR or LF, or the end of the search
    std::size_t nul = 0;    // the offset of the first NUL before `end`, else `end`
    std::size_t equals = 0; // the offset of the first '=' before `end`, else `end`
    std::size_t high = 0;   // the offset of the first byte >= 0x80 (bytes) or surrogate unit
                            // (units) before `end`, else `end`
};

// The line of bytes from `from` to the first CR or LF in [from, end).
LineScan ScanLineBytes(const char* p, std::size_t from, std::size_t end);
LineScan ScanLineBytesPlain(const char* p, std::size_t from, std::size_t end);

// What a block of up to 64 bytes holds, a bit a byte (bit i for the byte at base + i): its CR
// and LF bytes, its '=', its bytes that are NUL or >= 0x80 (rare, so that one mask tells a line
// that holds neither) and its bytes >= 0x80. Bits past the end of the bytes are clear.
struct ByteBlockMasks {
    std::uint64_t breaks = 0;
    std::uint64_t equals = 0;
    std::uint64_t nulOrHigh = 0;
    std::uint64_t high = 0;
};

// The masks of the bytes [base, base + 64) of p, cut at `end` (base <= end).
void ClassifyByteBlock(const char* p, std::size_t base, std::size_t end, ByteBlockMasks& masks);
void ClassifyByteBlockPlain(const char* p, std::size_t base, std::size_t end,
                            ByteBlockMasks& masks);

// ScanLineBytes for one line after another of the same bytes: each block of 64 bytes is
// classified once, and a line is found by bit scans in a window of the masks of the 64 bytes
// from its start (taken from the block where it starts and the one after it), so that a line
// shorter than 64 bytes costs a few instructions and no search of its own, wherever it lies
// among the blocks. Gives what ScanLineBytes gives.
class ByteLineSearch {
public:
    // The bytes [0, end) of p; `plain` classifies the blocks by the plain form.
    ByteLineSearch(const char* p, std::size_t end, bool plain = false)
        : p_(p), end_(end), plain_(plain) {}

    // The line of bytes from `from` (at most `end`) to its first CR or LF, or to `end`. Inline,
    // since it runs once a line.
    LineScan Next(std::size_t from) {
        const std::size_t base = from & ~kBlockMask;
        if (base != base_)
            moveTo(base);
        const auto shift = static_cast<unsigned>(from & kBlockMask);
        // The end of the bytes counts as a break in the masks, so that a window without one
        // holds 64 bytes of a longer line.
        const std::uint64_t breaks = window(masks_[0].breaks, masks_[1].breaks, shift);
        if (breaks == 0)
            return nextLong(from);
        const auto offset = static_cast<unsigned>(__builtin_ctzll(breaks));
        // The bits of the line's bytes before its break (offset < 64).
        const std::uint64_t line = ~(~std::uint64_t(0) << offset);
        LineScan found;
        found.end = found.nul = found.high = from + offset;
        found.equals =
            firstOf(window(masks_[0].equals, masks_[1].equals, shift) & line, from, found.end);
        const std::uint64_t nulOrHigh = window(masks_[0].nulOrHigh, masks_[1].nulOrHigh, shift);
        if ((nulOrHigh & line) != 0) {
            const std::uint64_t high = window(masks_[0].high, masks_[1].high, shift);
            found.nul = firstOf(nulOrHigh & ~high & line, from, found.end);
            found.high = firstOf(high & line, from, found.end);
        }
        return found;
    }

private:
    static constexpr std::size_t kBlockMask = 63;

    // The 64 bits from bit `shift` of the 128 bits `high`:`low`.
    static std::uint64_t window(std::uint64_t low, std::uint64_t high, unsigned shift) {
        // Two shifts of the high half, so that a shift of 0 needs no branch.
        return (low >> shift) | ((high << 1) << (63 - shift));
    }
    // `from` plus the offset of the lowest bit of `bits`, else `none`.
    static std::size_t firstOf(std::uint64_t bits, std::size_t from, std::size_t none) {
        return bits != 0 ? from + static_cast<unsigned>(__builtin_ctzll(bits)) : none;
    }

    // Makes masks_ the blocks at `base` and after it.
    void moveTo(std::size_t base);
    // The masks of the block at `base`, the end of the bytes marked as a break.
    void classify(std::size_t base, ByteBlockMasks& masks) const;
    // A line that does not break within 64 bytes of its start.
    LineScan nextLong(std::size_t from) const;

    const char* p_;
    std::size_t end_;
    bool plain_;
    std::size_t base_ = ~std::size_t(0); // the block that masks_[0] holds
    ByteBlockMasks masks_[2];            // that block and the next
};

// The line of 16-bit units at from, from + 2, ... before `last` (`last` - `from` even), to the
// first CR or LF unit, in little-endian or big-endian byte order.
LineScan ScanLineUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian);
LineScan ScanLineUnitsPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian);

// How many LF bytes lie in [from, end).
std::size_t CountFeedBytes(const char* p, std::size_t from, std::size_t end);
std::size_t CountFeedBytesPlain(const char* p, std::size_t from, std::size_t end);

// How many LF units lie among the units at from, from + 2, ... before `last`.
std::size_t CountFeedUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian);
std::size_t CountFeedUnitsPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian);

} // namespace ini
} // namespace TarvoSDK
