// POSIX (Linux with glibc): the peak from getrusage, the resident set from /proc/self/statm,
// the heap in use from mallinfo2.
#include "bench/peers/Memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace tarvo_peers {

MemorySample SampleMemory() {
    MemorySample sample;
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        sample.peakResident = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
    std::uint64_t pages = 0;
    std::uint64_t residentPages = 0;
    std::ifstream("/proc/self/statm") >> pages >> residentPages;
    sample.resident = residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const struct mallinfo2 heap = ::mallinfo2();
    sample.privateBytes = heap.uordblks + heap.hblkhd;
    return sample;
}

} // namespace tarvo_peers
