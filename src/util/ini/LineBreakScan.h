// The searches of the codec that run over every byte of a file: where the next line break is
// (with what the line holds before it), and how many line feeds a file holds. Each has a plain form
// and a vector form (SSE2, which every x86-64 processor has; elsewhere the vector form is the plain
// one), which give the same answers on every input.
#pragma once

#include <cstddef>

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
