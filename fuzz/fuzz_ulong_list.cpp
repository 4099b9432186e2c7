// ConfigManager's scanner of unsigned-number text (Str2ULongArray) on arbitrary text, against
// a plain reading of the same rules that leaves each number's magnitude to the C library
// (NumberRules.h): the same validity, count and values, and nothing stored beyond the capacity.
//
// Input: one byte of capacity (low nibble, 0 to 15; bit 4 set: no values array), then the
// text, one character per byte (see FuzzInput.h).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/NumberRules.h"
#include "tarvo/ConfigManager.h"
#include "tarvo/ConfigManagerTestAccess.h"

using TarvoSDK::ULong;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo_fuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.Byte();
    const int capacity = options & 0x0F;
    const bool withValues = (options & 0x10) == 0;
    const std::wstring text = input.RestAsText();

    constexpr ULong kUntouched = 0xA5A5A5A5u;
    std::vector<ULong> got(static_cast<std::size_t>(capacity) + 4, kUntouched);
    std::vector<ULong> expected(got);
    int count = -1;
    int expectedCount = -1;
    const int result = ConfigManagerTestAccess::Str2ULongArray(
        text.c_str(), count, withValues ? got.data() : nullptr, capacity);
    const int expectedResult = tarvo_fuzz::ScanUnsignedList(
        text.c_str(), expectedCount, withValues ? &expected : nullptr, capacity);
    FUZZ_CHECK(result == expectedResult);
    FUZZ_CHECK(count == expectedCount);
    FUZZ_CHECK(got == expected);

    // A null text is no list.
    count = -1;
    FUZZ_CHECK(ConfigManagerTestAccess::Str2ULongArray(nullptr, count, got.data(), capacity) == 0);
    FUZZ_CHECK(count == 0);
    return 0;
}
