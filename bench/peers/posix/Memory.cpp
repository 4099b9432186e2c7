// POSIX (Linux with glibc): the resident set and its peak from /proc/self/status, the peak
// reset through /proc/self/clear_refs, the heap in use from mallinfo2.
#include "bench/peers/Memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tarvo_peers {
namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const std::string& status, const char* name) {
    const std::size_t at = status.find(name);
    if (at == std::string::npos)
        return 0;
    return std::stoull(status.substr(at + std::char_traits<char>::length(name))) * 1024u;
}

} // namespace

void ExactHeapCount(char** argv) {
    constexpr const char* kNoThreadCaches = "glibc.malloc.tcache_count=0";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, kNoThreadCaches))
        return;
    const std::string wanted =
        tunables && *tunables ? std::string(tunables) + ":" + kNoThreadCaches : kNoThreadCaches;
    if (::setenv("GLIBC_TUNABLES", wanted.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    // Not run again: the count stays the C library's own.
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

MemorySample SampleMemory() {
    MemorySample sample;
    std::ifstream file("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    sample.peakResident = StatusBytes(status, "VmHWM:");
    sample.resident = StatusBytes(status, "VmRSS:");
    const struct mallinfo2 heap = ::mallinfo2();
    sample.privateBytes = heap.uordblks + heap.hblkhd;
    return sample;
}

} // namespace tarvo_peers
