// Reading doubles from arbitrary text, against the C library's wcstod under the "C"
// conventions (this process never selects another locale): the locale-free reader of the "C"
// text and ConfigManager::scanDoubleLocaleIndependent give the same value, bit for bit (any NaN
// for a NaN), and the same end position; and no locale changes.
//
// Input: the text, one character per byte (see FuzzInput.h).
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzInput.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Locale.h"

namespace {

bool sameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    // Bit for bit, so that +0 and -0 differ.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo_fuzz::FuzzInput input(data, size);
    const std::wstring text = input.RestAsText();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    wchar_t* expectedEnd = nullptr;
    const double expected = std::wcstod(text.c_str(), &expectedEnd);

    wchar_t* end = nullptr;
    const double c = TarvoSDK::Util::WcstodL(text.c_str(), &end, GetCNumericLocale());
    FUZZ_CHECK(end == expectedEnd);
    FUZZ_CHECK(sameDouble(c, expected));

    end = nullptr;
    const double scanned = ConfigManager::scanDoubleLocaleIndependent(text.c_str(), &end);
    FUZZ_CHECK(end == expectedEnd);
    FUZZ_CHECK(sameDouble(scanned, expected));
    FUZZ_CHECK(
        sameDouble(ConfigManager::scanDoubleLocaleIndependent(text.c_str(), nullptr), expected));

    FUZZ_CHECK(localeBefore == std::setlocale(LC_ALL, nullptr));
    return 0;
}
