// Lists of numbers: tarvo_get_*_list and tarvo_set_*_list of int, uint and double.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/TypedText.h"
#include "config/capi/Writes.h"
#include "rules/ValueText.h"
#include "tarvoutil/Types.h"

using namespace tarvo_capi;

namespace {

// `T` has to be the same as `Type::Value`, since ReadList fills a vector of that type. The stored
// text is parsed completely into a local vector before the caller's array is touched, so a list
// whose last element cannot be read leaves `values` as it was and `*count` at 0.
template <typename Type, typename Char, typename T>
tarvo_status getList(tarvo_settings* settings, const Char* section, const Char* key, T* values,
                     std::size_t capacity, std::size_t* count) {
    return Guarded([&]() -> tarvo_status {
        // Required here, unlike the optional counts of the name lists: it is the caller's only way
        // to learn how many elements were stored. It is zeroed before the other checks, so their
        // failures leave 0 behind.
        if (!count)
            return Report(TARVO_INVALID_ARGUMENT, "the count pointer is NULL");
        *count = 0;
        // NULL with a capacity of 0 is a question about the size. For three stored elements the
        // call returns TARVO_BUFFER_TOO_SMALL with `*count` at 3; for an empty list it returns
        // TARVO_OK.
        if (!values && capacity > 0)
            return Report(TARVO_INVALID_ARGUMENT, "the values are NULL but the capacity is not 0");
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        // Held to the end of the call, because the failure reports below also ask the manager for
        // the file's path.
        const tarvo_settings::Use hold(*settings);
        const std::optional<std::wstring> text = settings->value(names.section, names.key);
        // Only a missing key is absent. A key with an empty text goes on to ReadList, which makes
        // it a list of no elements, and the call succeeds with a count of 0.
        if (!text)
            return ReportAbsent(*settings, names);
        std::vector<T> list;
        if (const tarvo_status status = ReadList<Type>(*settings, names, *text, list))
            return status;
        *count = list.size();
        // The count is already set at this point, so a caller with room for 3 who meets 5 elements
        // can allocate 5 and call again. No part of the list is copied.
        if (list.size() > capacity)
            return Report(TARVO_BUFFER_TOO_SMALL, "the list has " + std::to_string(list.size()) +
                                                      " elements; the capacity is " +
                                                      std::to_string(capacity));
        // When `values` is NULL the capacity is 0, and the test above has then let only an empty
        // list through, so nothing is written through the pointer.
        std::copy(list.begin(), list.end(), values);
        return TARVO_OK;
    });
}

// A write of `count` elements through `put` (a manager's list put); the empty list is the empty
// text, which the manager's list puts do not write.
template <typename Char, typename T, typename Put>
tarvo_status setList(tarvo_settings* settings, const Char* section, const Char* key,
                     const T* values, std::size_t count, Put put) {
    // The argument checks all come before the lock is taken and before the manager is touched, so
    // a refused call writes nothing.
    return Guarded([&]() -> tarvo_status {
        if (!values && count > 0)
            return Report(TARVO_INVALID_ARGUMENT, "the values are NULL but the count is not 0");
        // The manager's list puts take the number of elements as an int. This bound keeps the cast
        // further down exact: 2147483647 elements pass, 2147483648 do not.
        if (count > static_cast<std::size_t>(INT_MAX))
            return Report(TARVO_INVALID_ARGUMENT, "the list is longer than the library can write");
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        if (const tarvo_status status = CheckWrite(*settings, names, nullptr))
            return status;
        // Has to outlive the put: for a batch or an update it also makes the handle's view active
        // on this thread, and the write must happen while it is.
        const tarvo_settings::Use hold(*settings);
        // The puts take a key but no section and work on the manager's current one, so choosing
        // the section and writing must stay under the same lock.
        ConfigManager& manager = settings->in(names.section);
        // A count of 0 stores an empty text and does not delete the key: a later read finds the
        // key and returns TARVO_OK with no elements.
        const int result = count == 0 ? manager.putString(names.key.c_str(), L"")
                                      : put(manager, names.key.c_str(), static_cast<int>(count));
        return WriteResult(result, *settings);
    });
}

template <typename Char>
tarvo_status setIntList(tarvo_settings* settings, const Char* section, const Char* key,
                        const std::int32_t* values, std::size_t count) {
    // The captured pointer stays good because setList calls the function before it returns. `n` is
    // the same number as `count`, already checked against the range of int.
    return setList(settings, section, key, values, count,
                   [values](ConfigManager& manager, const wchar_t* k, int n) {
                       return manager.putIntArray(k, n, values);
                   });
}

template <typename Char>
tarvo_status setUIntList(tarvo_settings* settings, const Char* section, const Char* key,
                         const std::uint32_t* values, std::size_t count) {
    // setList calls this function only for a count above 0, for which it has refused a NULL
    // `values`, so the range copied below starts at a real array.
    return setList(settings, section, key, values, count,
                   [values](ConfigManager& manager, const wchar_t* k, int n) {
                       // The manager's unsigned type is unsigned long on Windows.
                       const std::vector<TarvoSDK::ULong> copy(values, values + n);
                       // The elements are converted one by one into an array of the manager's
                       // type, as the two types need not have the same size on every platform.
                       return manager.putULongArray(k, n, copy.data());
                   });
}

// Each double as its shortest text, not through the manager's float list.
template <typename Char>
tarvo_status setDoubleList(tarvo_settings* settings, const Char* section, const Char* key,
                           const double* values, std::size_t count) {
    return setList(settings, section, key, values, count,
                   [values](ConfigManager& manager, const wchar_t* k, int n) {
                       // The list is joined here and written as one string, so the file changes in
                       // a single put however many elements there are.
                       std::wstring text;
                       for (int i = 0; i < n; ++i) {
                           // The separator goes only between elements: two elements give one
                           // space, a single element none, and the text neither starts nor ends
                           // with one.
                           if (i > 0)
                               text.push_back(L' ');
                           text += TarvoSDK::text::ShortestText(values[i]);
                       }
                       return manager.putString(k, text.c_str());
                   });
}

} // namespace

extern "C" {

// The type of the names selects the text form for the whole call: char is UTF-8 here, wchar_t is
// wide text in the _w twin. The elements are the same in both.
tarvo_status tarvo_get_int_list(tarvo_settings* settings, const char* section, const char* key,
                                int32_t* values, size_t capacity, size_t* count) {
    return getList<IntText>(settings, section, key, values, capacity, count);
}

tarvo_status tarvo_get_int_list_w(tarvo_settings* settings, const wchar_t* section,
                                  const wchar_t* key, int32_t* values, size_t capacity,
                                  size_t* count) {
    return getList<IntText>(settings, section, key, values, capacity, count);
}

// UIntText also takes hexadecimal after 0x, so a list may mix both notations.
tarvo_status tarvo_get_uint_list(tarvo_settings* settings, const char* section, const char* key,
                                 uint32_t* values, size_t capacity, size_t* count) {
    return getList<UIntText>(settings, section, key, values, capacity, count);
}

tarvo_status tarvo_get_uint_list_w(tarvo_settings* settings, const wchar_t* section,
                                   const wchar_t* key, uint32_t* values, size_t capacity,
                                   size_t* count) {
    return getList<UIntText>(settings, section, key, values, capacity, count);
}

// DoubleText accepts infinities and NaNs, so callers must be ready to find them among the
// elements.
tarvo_status tarvo_get_double_list(tarvo_settings* settings, const char* section, const char* key,
                                   double* values, size_t capacity, size_t* count) {
    return getList<DoubleText>(settings, section, key, values, capacity, count);
}

tarvo_status tarvo_get_double_list_w(tarvo_settings* settings, const wchar_t* section,
                                     const wchar_t* key, double* values, size_t capacity,
                                     size_t* count) {
    return getList<DoubleText>(settings, section, key, values, capacity, count);
}

tarvo_status tarvo_set_int_list(tarvo_settings* settings, const char* section, const char* key,
                                const int32_t* values, size_t count) {
    return setIntList(settings, section, key, values, count);
}

tarvo_status tarvo_set_int_list_w(tarvo_settings* settings, const wchar_t* section,
                                  const wchar_t* key, const int32_t* values, size_t count) {
    return setIntList(settings, section, key, values, count);
}

tarvo_status tarvo_set_uint_list(tarvo_settings* settings, const char* section, const char* key,
                                 const uint32_t* values, size_t count) {
    return setUIntList(settings, section, key, values, count);
}

tarvo_status tarvo_set_uint_list_w(tarvo_settings* settings, const wchar_t* section,
                                   const wchar_t* key, const uint32_t* values, size_t count) {
    return setUIntList(settings, section, key, values, count);
}

tarvo_status tarvo_set_double_list(tarvo_settings* settings, const char* section, const char* key,
                                   const double* values, size_t count) {
    return setDoubleList(settings, section, key, values, count);
}

tarvo_status tarvo_set_double_list_w(tarvo_settings* settings, const wchar_t* section,
                                     const wchar_t* key, const double* values, size_t count) {
    return setDoubleList(settings, section, key, values, count);
}

} // extern "C"
