/*
 * Hands each conversion between text and number to the C library and adds range, sign and
 * separator rules around it. The readers report through `end` where they stopped; an `end` equal
 * to the start means no number. ScanUnsignedList steps through its text by that position, calling
 * ReadUnsigned once per item.
 */
#include "fuzz/support/NumberRules.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace tarvo_fuzz {
namespace {

bool isSpace(wchar_t c) {
    return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}

bool isDigitOf(wchar_t c, int base) {
    if (c >= L'0' && c <= L'9')
        return true;
    return base == 16 && ((c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'));
}

} // namespace

int ReadInt(const wchar_t* text, const wchar_t** end) {
    wchar_t* stop = nullptr;
    const long long value = std::wcstoll(text, &stop, 10);
    *end = stop;
    // wcstoll saturates at 64 bits itself, so 3000000000 and a thirty-digit number both end as
    // INT32_MAX.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

TarvoSDK::ULong ReadUnsigned(const wchar_t* text, int base, const wchar_t** end) {
    const wchar_t* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    *end = text;
    // The C library reads the magnitude only, so that no second sign or blank slips in.
    if (!isDigitOf(*p, base))
        return 0;
    wchar_t* stop = nullptr;
    // wcstoull sets errno on overflow but never clears it, so an old ERANGE would make a small
    // number look too large.
    errno = 0;
    const unsigned long long magnitude = std::wcstoull(p, &stop, base);
    const bool tooLarge = errno == ERANGE || magnitude > 0xFFFFFFFFull;
    *end = stop;
    if (tooLarge)
        return 0xFFFFFFFFu;
    // Unsigned wraparound negates: "-1" gives 4294967295, while "-4294967296" has already returned
    // above.
    const auto value = static_cast<std::uint32_t>(magnitude);
    return static_cast<TarvoSDK::ULong>(negative ? 0u - value : value);
}

int ScanUnsignedList(const wchar_t* text, int& count, std::vector<TarvoSDK::ULong>* values,
                     int capacity) {
    count = 0;
    const wchar_t* p = text;
    while (isSpace(*p))
        ++p;
    while (*p) {
        int base = 10;
        const wchar_t* start = p;
        if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
            base = 16;
            start = p + 2;
        }
        const wchar_t* end = start;
        const TarvoSDK::ULong value = ReadUnsigned(start, base, &end);
        // Rejects "12abc", and also "abc", where `end` has not moved, so the loop cannot stall.
        // Numbers read earlier stay in `count` and `values`.
        if (*end && !isSpace(*end))
            return 0;
        // `values` must already hold `capacity` elements, as indexing does not grow it.
        if (values && count < capacity)
            (*values)[static_cast<std::size_t>(count)] = value;
        ++count;
        p = end;
        while (isSpace(*p))
            ++p;
    }
    return 1;
}

double ReadDouble(const wchar_t* text, const wchar_t** end) {
    wchar_t* stop = nullptr;
    const double value = std::wcstod(text, &stop);
    *end = stop;
    return value;
}

std::wstring FloatText(float value) {
    // A NaN compares false with everything, so its sign comes from signbit.
    if (std::isnan(value))
        return std::signbit(value) ? L"-nan" : L"nan";
    if (std::isinf(value))
        return value < 0 ? L"-inf" : L"inf";
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

} // namespace tarvo_fuzz
