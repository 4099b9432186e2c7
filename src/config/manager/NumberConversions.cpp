#include "config/manager/NumberConversions.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "tarvoutil/Locale.h"

namespace TarvoSDK {
namespace config {
namespace {

// Value of an ASCII digit of base 10 or 16, or 16 for any other character.
int digitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return 16;
}

const wchar_t* skipSpace(const wchar_t* p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

// Reads the digits of `base` at `p` into a magnitude that stops growing once it passes
// `limit` (the result is then limit + 1). Returns the first character after the digits.
const wchar_t* readMagnitude(const wchar_t* p, int base, std::uint64_t limit,
                             std::uint64_t& magnitude) {
    magnitude = 0;
    for (int d = digitValue(*p); d < base; d = digitValue(*++p)) {
        if (magnitude <= limit)
            magnitude =
                magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    return p;
}

} // namespace

bool IsSpace(wchar_t c) {
    // No locale counts a visible ASCII character as space: those need no call.
    if (c > L' ' && c < 0x7F)
        return false;
    return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}

int ParseInt32(const wchar_t* text, const wchar_t** end) {
    const wchar_t* p = skipSpace(text);
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    std::uint64_t magnitude = 0;
    const wchar_t* stop = readMagnitude(p, 10, 2147483648u, magnitude);
    if (stop == p) {
        *end = text;
        return 0;
    }
    *end = stop;
    if (negative)
        return magnitude >= 2147483648u ? INT32_MIN : -static_cast<int>(magnitude);
    return magnitude > 2147483647u ? INT32_MAX : static_cast<int>(magnitude);
}

ULong ParseULong32(const wchar_t* text, int base, const wchar_t** end) {
    const wchar_t* p = skipSpace(text);
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    // wcstoul takes a 0x prefix in base 16 only when a hexadecimal digit follows it; otherwise
    // the number is the 0 alone.
    if (base == 16 && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && digitValue(p[2]) < 16)
        p += 2;
    std::uint64_t magnitude = 0;
    const wchar_t* stop = readMagnitude(p, base, 0xFFFFFFFFu, magnitude);
    if (stop == p) {
        *end = text;
        return 0;
    }
    *end = stop;
    if (magnitude > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<ULong>(0u - value) : static_cast<ULong>(value);
}

SeparatorOccurrence::SeparatorOccurrence(const wchar_t* text, const std::wstring& separator) {
    if (!text || separator.empty())
        return;
    for (const wchar_t* hit = std::wcsstr(text, separator.c_str()); hit;
         hit = std::wcsstr(hit + 1, separator.c_str()))
        last_ = hit;
}

bool SeparatorOccurrence::InRestFrom(const wchar_t* position) const {
    return last_ != nullptr && position <= last_;
}

double ScanDouble(const wchar_t* text, wchar_t** end, bool inForce) {
    return Util::WcstodL(text, end, inForce ? nullptr : GetCNumericLocale());
}

float ToNearestFloat(double value) {
    // IEEE conversion rounds to nearest and gives an infinity beyond the float range.
    return static_cast<float>(value);
}

const wchar_t* DecimalText(long long value, wchar_t (&buffer)[kDecimalTextSize]) {
    wchar_t* at = buffer + kDecimalTextSize;
    *--at = L'\0';
    // The magnitude as unsigned, so that the most negative value needs no special case.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--at = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = L'-';
    return at;
}

bool FormatFloat(WStr& out, float value, bool leadingBlank) {
    if (std::isfinite(value))
        return out.printf_l(leadingBlank ? L" %f" : L"%f", GetCNumericLocale(),
                            static_cast<double>(value)) >= 0;
    // Some runtime libraries print these as 1.#INF00 and the like, which would read back as 1.
    const wchar_t* word = std::isnan(value) ? (std::signbit(value) ? L"-nan" : L"nan")
                                            : (value < 0 ? L"-inf" : L"inf");
    return out.printf(leadingBlank ? L" %ls" : L"%ls", word) >= 0;
}

} // namespace config
} // namespace TarvoSDK
