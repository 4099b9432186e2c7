// A character buffer's used length in the types that callers and list walks count in.
#pragma once

#include <cstddef>
#include <limits>

#include "tarvoutil/Types.h"

namespace TarvoSDK {
namespace config {

// As the int that callers size their buffers with, saturated.
inline int LengthAsInt(ArrayLength length) {
    const auto kMax = static_cast<ArrayLength>(std::numeric_limits<int>::max());
    return static_cast<int>(length < kMax ? length : kMax);
}

// As a count of characters in memory, saturated.
inline std::size_t LengthAsSize(ArrayLength length) {
    const auto kMax = static_cast<ArrayLength>(std::numeric_limits<std::size_t>::max());
    return static_cast<std::size_t>(length < kMax ? length : kMax);
}

} // namespace config
} // namespace TarvoSDK
