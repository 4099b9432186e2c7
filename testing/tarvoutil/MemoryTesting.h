// Test seam of the platform heap (tarvoutil/Memory.h). Every setting and counter belongs to the
// calling thread, so a test that makes its own allocations fail never disturbs another thread.
// Not installed.
#pragma once

#include <cstdint>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {
namespace MemoryTesting {

// After `skip` more successful allocations on this thread, the next `count` fail.
TARVOUTIL_API void FailAllocations(std::uint64_t skip, std::uint64_t count = 1);

// With true, UtilOutOfMemoryException returns instead of throwing, on this thread.
TARVOUTIL_API void SetOutOfMemoryReturns(bool returns);

// Allocations that succeeded on this thread since the last Reset.
TARVOUTIL_API std::uint64_t AllocationCount();

// Calls of UtilOutOfMemoryException on this thread since the last Reset.
TARVOUTIL_API std::uint64_t OutOfMemoryReports();

// Clears the plan, the counters and the return setting of this thread.
TARVOUTIL_API void Reset();

} // namespace MemoryTesting
} // namespace Util
} // namespace TarvoSDK
