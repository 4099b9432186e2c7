// The searches of the codec that run over every byte of a file: where the next line break is,
// and how many line feeds a file holds. Each has a plain form and a vector form (SSE2, which
// every x86-64 processor has; elsewhere the vector form is the plain one), which give the same
// answers on every input.
#pragma once

#include <cstddef>

namespace TarvoSDK {
namespace ini {

// A search for the first CR or LF byte.
struct ByteBreak {
    std::size_t at = 0; // its offset, or the end of the search when there is none
    bool high = false;  // a byte >= 0x80 lies between the start and `at`
};

// The first CR or LF byte of `p` in [from, end).
ByteBreak FindByteBreak(const char* p, std::size_t from, std::size_t end);
ByteBreak FindByteBreakPlain(const char* p, std::size_t from, std::size_t end);

// The first 16-bit unit that is CR or LF among the units at from, from + 2, ... before `last`
// (`last` - `from` even), in little-endian or big-endian byte order; `last` when none is.
std::size_t FindUnitBreak(const char* p, std::size_t from, std::size_t last, bool bigEndian);
std::size_t FindUnitBreakPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian);

// How many LF bytes lie in [from, end).
std::size_t CountFeedBytes(const char* p, std::size_t from, std::size_t end);
std::size_t CountFeedBytesPlain(const char* p, std::size_t from, std::size_t end);

// How many LF units lie among the units at from, from + 2, ... before `last`.
std::size_t CountFeedUnits(const char* p, std::size_t from, std::size_t last, bool bigEndian);
std::size_t CountFeedUnitsPlain(const char* p, std::size_t from, std::size_t last, bool bigEndian);

} // namespace ini
} // namespace TarvoSDK
