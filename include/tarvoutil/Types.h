// Fixed-width types shared by every interface of the libraries.
#pragma once

#include <cstdint>

namespace TarvoSDK {

// The interface's "unsigned long": exactly 32 bits on every platform.
#if defined(_WIN32)
using ULong = unsigned long;
#else
using ULong = std::uint32_t;
#endif

static_assert(sizeof(ULong) == 4, "TarvoSDK::ULong must be 32 bits");

// Length type of TarvoSDK::Array.
using ArrayLength = std::uint64_t;

} // namespace TarvoSDK
