// Test seam of the host queries (tarvoutil/Host.h): how often each mode query has been answered
// in this process. Not installed.
#pragma once

#include <cstdint>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {
namespace HostTesting {

struct ModeQueryCounts {
    std::uint64_t profileDirectories;
    std::uint64_t roamingProfiles;
    std::uint64_t lowIntegrity;
};

TARVOUTIL_API ModeQueryCounts GetModeQueryCounts();

} // namespace HostTesting
} // namespace Util
} // namespace TarvoSDK
