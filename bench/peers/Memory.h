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
// Makes the heap's count of bytes in use exact, before anything is measured. With glibc the
// blocks that a thread's cache keeps after they were freed count as in use, so that a load
// that takes back blocks its warm-up freed would seem to keep nothing of them: the program runs
// itself again (with `argv`) with those caches off. Returns at once where the count is exact
// already or cannot be made so.
void ExactHeapCount(char** argv);

} // namespace tarvo_peers
