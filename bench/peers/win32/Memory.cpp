// Windows: the working set and its peak, and the private commit, of this process.
#include "bench/peers/Memory.h"

#include "os/win32/WindowsSupport.h"

#include <psapi.h>

namespace tarvo_peers {

void ResetPeakMemory() {} // Windows has no way to lower the peak working set

void ExactHeapCount(char**) {} // the private commit is the system's count of pages

MemorySample SampleMemory() {
    MemorySample sample;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                  reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                  sizeof counters)) {
        sample.peakResident = counters.PeakWorkingSetSize;
        sample.resident = counters.WorkingSetSize;
        sample.privateBytes = counters.PrivateUsage; // 0 under Wine, which does not count it
    }
    return sample;
}

} // namespace tarvo_peers
