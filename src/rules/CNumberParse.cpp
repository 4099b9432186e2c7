#include "rules/CNumberParse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace TarvoSDK {
namespace text {
namespace {

bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool isHexDigit(wchar_t c) {
    return isDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}
wchar_t lower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

// True when `p` starts with the lower-case ASCII word `word`, in any case.
bool startsWithWord(const wchar_t* p, const char* word) {
    for (; *word; ++p, ++word) {
        if (lower(*p) != static_cast<wchar_t>(*word))
            return false;
    }
    return true;
}

// Scans digits of one kind with an optional point; reports where it ended, whether any digit
// was seen, and (for the out-of-range decision) the position of the first significant digit
// relative to the point.
struct Mantissa {
    const wchar_t* end = nullptr;
    bool anyDigit = false;
    bool anyNonZero = false;
    long long leadingPower = 0; // digits before the point minus leading zeros after it
};

Mantissa scanMantissa(const wchar_t* p, bool hex) {
    Mantissa m;
    bool afterPoint = false;
    long long intDigits = 0;
    long long zerosAfterPoint = 0;
    bool seenSignificant = false;
    for (;; ++p) {
        const wchar_t c = *p;
        if (hex ? isHexDigit(c) : isDigit(c)) {
            m.anyDigit = true;
            if (c != L'0') {
                m.anyNonZero = true;
                seenSignificant = true;
            }
            if (!afterPoint && seenSignificant)
                ++intDigits;
            if (afterPoint && !seenSignificant)
                ++zerosAfterPoint;
        } else if (c == L'.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    m.end = p;
    m.leadingPower = intDigits > 0 ? intDigits : -zerosAfterPoint;
    return m;
}

// Reads an exponent after `p` (e or p, with optional sign and digits); returns its end, or `p`
// when there is no complete exponent. `value` receives it, saturated.
const wchar_t* scanExponent(const wchar_t* p, wchar_t letter, long long& value) {
    value = 0;
    if (lower(*p) != letter)
        return p;
    const wchar_t* q = p + 1;
    bool negative = false;
    if (*q == L'+' || *q == L'-') {
        negative = *q == L'-';
        ++q;
    }
    if (!isDigit(*q))
        return p;
    for (; isDigit(*q); ++q) {
        if (value < 1000000000)
            value = value * 10 + (*q - L'0');
    }
    if (negative)
        value = -value;
    return q;
}

double convert(const wchar_t* begin, const wchar_t* end, bool hex, long long powerEstimate,
               bool negative) {
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(end - begin));
    for (const wchar_t* p = begin; p != end; ++p)
        ascii.push_back(static_cast<char>(*p));
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = powerEstimate > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

} // namespace

double ParseDoubleC(const wchar_t* text, const wchar_t** end) {
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const wchar_t* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }

    if (startsWithWord(p, "inf")) {
        const wchar_t* stop = startsWithWord(p, "infinity") ? p + 8 : p + 3;
        if (end)
            *end = stop;
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (startsWithWord(p, "nan")) {
        const wchar_t* stop = p + 3;
        if (*stop == L'(') {
            const wchar_t* q = stop + 1;
            while (isDigit(*q) || (lower(*q) >= L'a' && lower(*q) <= L'z') || *q == L'_')
                ++q;
            if (*q == L')')
                stop = q + 1;
        }
        if (end)
            *end = stop;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return negative ? -nan : nan;
    }

    if (*p == L'0' && lower(p[1]) == L'x') {
        const Mantissa m = scanMantissa(p + 2, /*hex=*/true);
        if (m.anyDigit) {
            long long exponent = 0;
            const wchar_t* stop = scanExponent(m.end, L'p', exponent);
            if (end)
                *end = stop;
            if (!m.anyNonZero)
                return negative ? -0.0 : 0.0;
            // Each hexadecimal digit carries four binary digits.
            const long long power = m.leadingPower * 4 + exponent;
            return convert(p + 2, stop, /*hex=*/true, power, negative);
        }
        // "0x" without hexadecimal digits: the number is the 0 alone.
        if (end)
            *end = p + 1;
        return negative ? -0.0 : 0.0;
    }

    const Mantissa m = scanMantissa(p, /*hex=*/false);
    if (!m.anyDigit)
        return 0.0; // no number: end stays at text
    long long exponent = 0;
    const wchar_t* stop = scanExponent(m.end, L'e', exponent);
    if (end)
        *end = stop;
    if (!m.anyNonZero)
        return negative ? -0.0 : 0.0;
    return convert(p, stop, /*hex=*/false, m.leadingPower + exponent, negative);
}

} // namespace text
} // namespace TarvoSDK
