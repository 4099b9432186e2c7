// Lists of numbers in one key: ints, unsigned 32-bit numbers and floats, written separated by
// one blank and read back into a caller's array.
#include <limits>
#include <string>

#include "config/manager/NumberConversions.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Locale.h"

namespace {

using TarvoSDK::ULong;
namespace conv = TarvoSDK::config;

int countAsInt(ULong n) {
    return n > static_cast<ULong>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(n);
}

// Reads numbers one after another from `text`, each by `convert(position, &end)`, which leaves
// `end` at `position` when no number starts there. With `values` the reader stores at most
// `capacity` numbers and looks no further; without, it counts them all. Returns the number of
// numbers, or -1 when one cannot be read (those stored before it stay stored).
template <typename T, typename Convert>
int readNumbers(const wchar_t* text, T* values, int capacity, Convert convert) {
    if (!*text)
        return 0;
    const wchar_t* position = text;
    int count = 0;
    for (;;) {
        if (values && count >= capacity)
            return count;
        const wchar_t* end = position;
        const T value = convert(position, &end);
        if (end == position)
            return -1;
        if (values)
            values[count] = value;
        ++count;
        position = end;
        if (!*position)
            return count;
    }
}

// The int and float readers: count destination 0 first, then the engine's buffer read, then the
// numbers. The result is the engine's character count, or 0 on failure with count 0.
template <typename T, typename Convert>
int readList(int* countOut, T* values, int capacity, const wchar_t* text, ULong n,
             Convert convert) {
    const int count = readNumbers(text, values, capacity, convert);
    if (count < 0)
        return 0;
    if (countOut)
        *countOut = count;
    return countAsInt(n);
}

// The list text: the first element by `format(text, value, false)`, each further one by
// `format(scratch, value, true)` (which puts one blank before it) appended to the text.
template <typename T, typename Format>
bool listText(WStr& text, int count, const T* values, Format format) {
    if (!format(text, values[0], false))
        return false;
    WStr scratch;
    for (int i = 1; i < count; ++i) {
        if (!format(scratch, values[i], true))
            return false;
        text += scratch;
    }
    return true;
}

} // namespace

int ConfigManager::getIntArray(const wchar_t* key, int* count, int* values, int capacity) {
    if (count)
        *count = 0;
    if (!sectionSet)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    const wchar_t* text = buffer.Data() ? buffer.Data() : L"";
    return readList(count, values, capacity, text, n,
                    [](const wchar_t* position, const wchar_t** end) {
                        return conv::ParseInt32(position, end);
                    });
}

// NOLINTNEXTLINE(readability-non-const-parameter): the count is written through `scanned`
int ConfigManager::getULongArray(const wchar_t* key, int* count, ULong* values, int capacity) {
    int own = 0;
    int& scanned = count ? *count : own;
    scanned = 0;
    if (!sectionSet)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    const wchar_t* text = buffer.Data() ? buffer.Data() : L"";
    // The count is what the scan left, also after a failure.
    return Str2ULongArray(text, scanned, values, capacity) ? countAsInt(n) : 0;
}

int ConfigManager::getFloatArray(const wchar_t* key, int* count, float* values, int capacity) {
    if (count)
        *count = 0;
    if (!sectionSet)
        return 0;
    ULong n = 0;
    const TarvoSDK::Array<wchar_t>& buffer = readValue(key, n);
    const wchar_t* text = buffer.Data() ? buffer.Data() : L"";
    // Each number is read as scanDoubleLocaleIndependent reads the rest of the list from its
    // position: under the conventions in force when that rest holds the user's separator. The
    // separator is asked once per read and its last place found once, which keeps long lists
    // linear.
    const conv::SeparatorOccurrence separator(text, TarvoSDK::Util::UserDecimalSeparator());
    return readList(count, values, capacity, text, n,
                    [&separator](const wchar_t* position, const wchar_t** end) {
                        wchar_t* stop = nullptr;
                        const double value =
                            conv::ScanDouble(position, &stop, separator.InRestFrom(position));
                        *end = stop;
                        return conv::ToNearestFloat(value);
                    });
}

int ConfigManager::putIntArray(const wchar_t* key, int count, const int* values) {
    if (!sectionSet || count < 1 || !values)
        return 0;
    WStr text;
    if (!listText(text, count, values, [](WStr& out, int value, bool blank) {
            return out.printf(blank ? L" %d" : L"%d", value) >= 0;
        }))
        return 0;
    return writeThrough(sectionName, key, text);
}

int ConfigManager::putULongArray(const wchar_t* key, int count, const ULong* values) {
    if (!sectionSet || count < 1 || !values)
        return 0;
    WStr text;
    if (!listText(text, count, values, [](WStr& out, ULong value, bool blank) {
            return out.printf(blank ? L" %lu" : L"%lu", static_cast<unsigned long>(value)) >= 0;
        }))
        return 0;
    return writeThrough(sectionName, key, text);
}

int ConfigManager::putFloatArray(const wchar_t* key, int count, const float* values) {
    if (!sectionSet || count < 1 || !values)
        return 0;
    WStr text;
    if (!listText(text, count, values, conv::FormatFloat))
        return 0;
    return writeThrough(sectionName, key, text);
}

int ConfigManager::get(const wchar_t* key, int& count, int* values, int capacity) {
    return getIntArray(key, &count, values, capacity);
}
int ConfigManager::get(const wchar_t* key, int& count, ULong* values, int capacity) {
    return getULongArray(key, &count, values, capacity);
}
int ConfigManager::get(const wchar_t* key, int& count, float* values, int capacity) {
    return getFloatArray(key, &count, values, capacity);
}
int ConfigManager::put(const wchar_t* key, int count, const int* values) {
    return putIntArray(key, count, values);
}
int ConfigManager::put(const wchar_t* key, int count, const ULong* values) {
    return putULongArray(key, count, values);
}
int ConfigManager::put(const wchar_t* key, int count, const float* values) {
    return putFloatArray(key, count, values);
}
