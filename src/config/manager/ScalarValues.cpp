// Single numeric values: int, unsigned 32-bit, the 64-bit interface that carries 32 bits, bool
// and float, each the text of one key; and the scanner of unsigned-number text.
#include <limits>

#include "config/manager/NumberConversions.h"
#include "tarvo/ConfigManager.h"

namespace {

using TarvoSDK::ULong;
namespace conv = TarvoSDK::config;

// The engine's character count as the int that the value reads return.
int countAsInt(ULong n) {
    // Saturating keeps a count above the int range positive, so a successful read can't come back
    // as a negative number or as the 0 that means failure.
    return n > static_cast<ULong>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(n);
}

} // namespace

// Reads numbers separated by white space, storing up to `capacity` of them but counting them all:
// "1 2 3" with capacity 2 stores 1 and 2 and leaves `count` at 3. Empty or blank text succeeds
// with count 0. On failure, `count` and the numbers stored so far stay as they were.
int ConfigManager::Str2ULongArray(const wchar_t* text, int& count, ULong* values, int capacity) {
    count = 0;
    if (!text)
        return 0;
    const wchar_t* p = text;
    while (conv::IsSpace(*p))
        ++p;
    while (*p) {
        // A 0x prefix makes the number hexadecimal; a leading zero alone keeps it decimal.
        int base = 10;
        const wchar_t* start = p;
        // The prefix is looked for only at the very start of a number, so a sign before it makes
        // the text invalid: "-0x10" is read in base 10 as "-0" and stops at the x.
        if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
            base = 16;
            start = p + 2;
        }
        const wchar_t* end = start;
        const ULong value = conv::ParseULong32(start, base, &end);
        // A number must end at white space or at the end of the text, so "12,5" fails at the
        // comma. This also rejects text without digits, which would otherwise leave `p` in place
        // and loop forever.
        if (*end && !conv::IsSpace(*end))
            return 0;
        if (values && count < capacity)
            values[count] = value;
        ++count;
        p = end;
        while (conv::IsSpace(*p))
            ++p;
    }
    return 1;
}

// Returns the character count, not the number: "42 px" stores 42 and returns 5. With no section or
// an empty value, `*value` is left alone.
int ConfigManager::getInt(const wchar_t* key, int* value) {
    if (!sectionSet || !value)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    if (n == 0 || !buffer.Data())
        return 0;
    const wchar_t* end = nullptr;
    *value = conv::ParseInt32(buffer.Data(), &end); // text without a number reads as 0
    return countAsInt(n);
}

// The whole text must be valid for success: "7 x" stores 7 but returns 0. A null `value` only
// checks the text.
int ConfigManager::getULong(const wchar_t* key, ULong* value) {
    if (!sectionSet)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    if (n == 0 || !buffer.Data())
        return 0;
    // The first number is stored as soon as it is read, even when later text is invalid.
    int count = 0;
    return Str2ULongArray(buffer.Data(), count, value, 1) ? countAsInt(n) : 0;
}

int ConfigManager::getULongLong(const wchar_t* key, unsigned long long* value) {
    if (!value)
        return 0;
    // Reading into a local leaves `*value` unchanged on failure, which getULong alone does not
    // ensure.
    ULong narrow = 0;
    if (!getULong(key, &narrow))
        return 0;
    *value = narrow;
    return 1;
}

// Any nonzero number is true. Words are not recognised: "true" has no digits, so it reads as 0 and
// gives false with result 1.
int ConfigManager::getBool(const wchar_t* key, bool* value) {
    if (!value)
        return 0;
    int number = 0;
    if (!getInt(key, &number))
        return 0;
    *value = number != 0;
    return 1;
}

int ConfigManager::getFloat(const wchar_t* key, float* value) {
    if (!sectionSet || !value)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    if (n == 0 || !buffer.Data())
        return 0;
    *value = conv::ToNearestFloat(scanDoubleLocaleIndependent(buffer.Data(), nullptr));
    return countAsInt(n);
}

int ConfigManager::putInt(const wchar_t* key, int value) {
    if (!sectionSet)
        return 0;
    // The longest text, "-2147483648", takes 11 characters plus the NUL. DecimalText returns a
    // pointer into this array, so it must outlive the write.
    wchar_t text[conv::kDecimalTextSize];
    return writeThrough(sectionName, key, conv::DecimalText(value, text));
}

int ConfigManager::putULong(const wchar_t* key, ULong value) {
    if (!sectionSet)
        return 0;
    wchar_t text[conv::kDecimalTextSize];
    return writeThrough(sectionName, key, conv::DecimalText(value, text));
}

// 4294967297 is written as 1.
int ConfigManager::putULongLong(const wchar_t* key, unsigned long long value) {
    // Only the low 32 bits are stored.
    return putULong(key, static_cast<ULong>(value & 0xFFFFFFFFull));
}

int ConfigManager::putBool(const wchar_t* key, bool value) {
    return putInt(key, value ? 1 : 0);
}

int ConfigManager::putFloat(const wchar_t* key, float value) {
    if (!sectionSet)
        return 0;
    WStr text;
    // Six decimals are written, so 0.0000001 is stored as 0.000000. If formatting fails, nothing
    // is written.
    if (!conv::FormatFloat(text, value, /*leadingBlank=*/false))
        return 0;
    return writeThrough(sectionName, key, text);
}

// The result differs by type: the int, ULong and float overloads return a character count, the
// 64-bit and bool ones 1.
int ConfigManager::get(const wchar_t* key, int& value) {
    return getInt(key, &value);
}
int ConfigManager::get(const wchar_t* key, ULong& value) {
    return getULong(key, &value);
}
int ConfigManager::get(const wchar_t* key, unsigned long long& value) {
    return getULongLong(key, &value);
}
int ConfigManager::get(const wchar_t* key, bool& value) {
    return getBool(key, &value);
}
int ConfigManager::get(const wchar_t* key, float& value) {
    return getFloat(key, &value);
}

int ConfigManager::put(const wchar_t* key, int value) {
    return putInt(key, value);
}
int ConfigManager::put(const wchar_t* key, ULong value) {
    return putULong(key, value);
}
int ConfigManager::put(const wchar_t* key, unsigned long long value) {
    return putULongLong(key, value);
}
int ConfigManager::put(const wchar_t* key, bool value) {
    return putBool(key, value);
}
int ConfigManager::put(const wchar_t* key, float value) {
    return putFloat(key, value);
}
