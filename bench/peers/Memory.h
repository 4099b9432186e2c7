// The process's memory, as the operating system counts it, for the peak-memory measurement.
#pragma once

#include <cstdint>

namespace tarvo_peers {

struct MemorySample {
    std::uint64_t peakResident = 0; // highest resident set so far, bytes
    std::uint64_t resident = 0;     // resident set now, bytes
    // Heap in use (POSIX, from the C library) or private commit (Windows), bytes.
    std::uint64_t privateBytes = 0;
};

MemorySample SampleMemory();
// Lowers the recorded peak to the resident set of now, where the system allows it (Linux);
// elsewhere the peak keeps what came before.
void ResetPeakMemory();

} // namespace tarvo_peers
