// The platform heap and its test seam.
#include "tarvoutil/Memory.h"

#include <cstdint>
#include <cstdlib>

#include "tarvoutil/MemoryTesting.h"

namespace {

// The test seam's state, per thread: a plan of allocations to fail and two counters.
struct ThreadHeapSeam {
    std::uint64_t skipBeforeFailure = 0;
    std::uint64_t failuresLeft = 0;
    bool outOfMemoryReturns = false;
    std::uint64_t allocations = 0;
    std::uint64_t outOfMemoryReports = 0;
};

ThreadHeapSeam& seam() {
    thread_local ThreadHeapSeam state;
    return state;
}

// Spends one step of the plan per allocation attempt, skips first and then failures. After
// FailAllocations(2, 1) the first two attempts pass the plan, the third fails and later ones pass
// again.
bool plannedFailure(ThreadHeapSeam& s) {
    if (s.failuresLeft == 0)
        return false;
    if (s.skipBeforeFailure > 0) {
        --s.skipBeforeFailure;
        return false;
    }
    --s.failuresLeft;
    return true;
}

} // namespace

void* UtilAllocateMemory(std::size_t bytes) {
    ThreadHeapSeam& s = seam();
    if (plannedFailure(s))
        return nullptr;
    // malloc(0) may return null, which callers would take for exhausted memory, so an empty
    // request gets one byte.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block)
        ++s.allocations;
    return block;
}

void UtilDeallocateMemory(void* block) {
    std::free(block);
}

void UtilOutOfMemoryException() {
    ThreadHeapSeam& s = seam();
    // Counted before the throw, so a report is recorded whichever way the function ends.
    ++s.outOfMemoryReports;
    if (!s.outOfMemoryReturns)
        throw std::bad_alloc();
}

namespace TarvoSDK {
namespace Util {
namespace MemoryTesting {

void FailAllocations(std::uint64_t skip, std::uint64_t count) {
    ThreadHeapSeam& s = seam();
    // Replaces what was left of an earlier plan; a count of 0 cancels it.
    s.skipBeforeFailure = skip;
    s.failuresLeft = count;
}

void SetOutOfMemoryReturns(bool returns) {
    seam().outOfMemoryReturns = returns;
}

std::uint64_t AllocationCount() {
    return seam().allocations;
}

std::uint64_t OutOfMemoryReports() {
    return seam().outOfMemoryReports;
}

void Reset() {
    // Also drops the failure plan and the outOfMemoryReturns setting, for the calling thread only.
    seam() = ThreadHeapSeam{};
}

} // namespace MemoryTesting
} // namespace Util
} // namespace TarvoSDK
