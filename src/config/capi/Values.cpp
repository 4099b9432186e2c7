// Text and single values: tarvo_get_* and tarvo_set_* of text, int, uint, bool and double.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/TypedText.h"
#include "config/capi/Writes.h"
#include "rules/ValueText.h"
#include "tarvoutil/Types.h"

using namespace tarvo_capi;

namespace {

// Reads a value as text in four stages: prepare the buffer, take the names, take the fallback,
// then look the key up. A missing key still fills the buffer with the fallback and answers with
// the absence report, so the caller gets both usable text and the news that nothing was stored. A
// key stored with empty text counts as present here: the buffer gets the empty text, not the
// fallback, and the status is TARVO_OK.
template <typename Char>
tarvo_status getText(tarvo_settings* settings, const Char* section, const Char* key,
                     const Char* fallback, Char* buffer, std::size_t size, std::size_t* needed) {
    return Guarded([&]() -> tarvo_status {
        // Runs before the handle and the names are looked at, so that the buffer and `needed` have
        // been dealt with whichever later check ends the call.
        if (const tarvo_status status = StartBuffer(buffer, size, needed))
            return status;
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        // Stays empty when the caller passes NULL, so a missing key without a fallback reads as
        // empty text.
        std::wstring fallbackText;
        if (fallback) {
            if (const tarvo_status status = TakeText(fallback, "fallback", fallbackText))
                return status;
        }
        // Taken only after all arguments are converted, and held until the lambda returns, so the
        // lookup, the copy into the buffer and the absence report all happen under it. It
        // dereferences `settings`, which is why TakeNames, which is given the handle, has to come
        // first.
        const tarvo_settings::Use hold(*settings);
        const std::optional<std::wstring> text = settings->value(names.section, names.key);
        // A failure to deliver the text outranks absence: if the fallback itself cannot be given,
        // the caller sees that status and not the one for the missing key.
        if (const tarvo_status status = GiveText(text ? *text : fallbackText, buffer, size, needed))
            return status;
        return text ? TARVO_OK : ReportAbsent(*settings, names);
    });
}

// A typed read: the stored text read whole as a `Type` (TypedText.h).
template <typename Type, typename Char, typename T>
tarvo_status getValue(tarvo_settings* settings, const Char* section, const Char* key, T fallback,
                      T* value) {
    // The result is written twice: the fallback at once, the parsed value only at the very end.
    // Each failure after the pointer check therefore leaves the fallback in `*value`. With a
    // fallback of 5 and a stored text that ReadWhole rejects, the caller gets the error status and
    // 5. `Type` is named by the caller because no argument reveals it; `Char` and `T` are deduced,
    // and `fallback` and `value` must agree on `T`.
    return Guarded([&]() -> tarvo_status {
        if (!value)
            return Report(TARVO_INVALID_ARGUMENT, "the value pointer is NULL");
        *value = fallback;
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        // Covers the reports below as well as the lookup, since both ReportAbsent and ReadWhole
        // are handed the settings.
        const tarvo_settings::Use hold(*settings);
        const std::optional<std::wstring> text = settings->value(names.section, names.key);
        // Unlike getText, an empty stored text is treated as no value, as there is nothing to
        // parse. The last argument tells the two cases apart: true for a key that is there but
        // empty, false for one that is missing.
        if (!text || text->empty())
            return ReportAbsent(*settings, names, text.has_value());
        // Parsed into a local, so that a failed read cannot disturb the fallback already stored in
        // `*value`.
        T parsed{};
        if (const tarvo_status status = ReadWhole<Type>(*settings, names, *text, parsed))
            return status;
        *value = parsed;
        return TARVO_OK;
    });
}

// A write of `text` (the value's text form, for the structure check) through `put`, one of the
// manager's puts on the key.
template <typename Char, typename Put>
tarvo_status setValue(tarvo_settings* settings, const Char* section, const Char* key,
                      const std::wstring* text, Put put) {
    // The common path of the setters: names, then CheckWrite, then the put, then WriteResult.
    // `put` runs before this function returns, which lets callers pass lambdas that capture their
    // locals by reference. A null `text` skips the value's part of the structure check and leaves
    // the section and key checks in place.
    return Guarded([&]() -> tarvo_status {
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        // Has to precede the put: WriteResult reads every 0 as an input/output error, so text that
        // breaks the file's structure must be turned away here to get its own status.
        if (const tarvo_status status = CheckWrite(*settings, names, text))
            return status;
        const tarvo_settings::Use hold(*settings);
        // The put works on the manager of the one section, so it needs only the key. Its result is
        // judged while `hold` is still alive, because WriteResult may read the path from the
        // settings.
        return WriteResult(put(settings->in(names.section), names.key.c_str()), *settings);
    });
}

// The value is converted before setValue looks at the handle and the names, so when several
// arguments are bad, the value's error is the one returned. This is the setter that passes its
// text on for the structure check, as the caller chooses the characters freely.
template <typename Char>
tarvo_status setText(tarvo_settings* settings, const Char* section, const Char* key,
                     const Char* value) {
    return Guarded([&]() -> tarvo_status {
        std::wstring text;
        if (const tarvo_status status = TakeText(value, "value", text))
            return status;
        return setValue(settings, section, key, &text,
                        [&text](ConfigManager& manager, const wchar_t* k) {
                            return manager.putString(k, text.c_str());
                        });
    });
}

// Passes no text to check, since a written integer has no line break or NUL in it.
template <typename Char>
tarvo_status setInt(tarvo_settings* settings, const Char* section, const Char* key,
                    std::int32_t value) {
    return setValue(
        settings, section, key, nullptr,
        [value](ConfigManager& manager, const wchar_t* k) { return manager.putInt(k, value); });
}

template <typename Char>
tarvo_status setUInt(tarvo_settings* settings, const Char* section, const Char* key,
                     std::uint32_t value) {
    return setValue(settings, section, key, nullptr,
                    [value](ConfigManager& manager, const wchar_t* k) {
                        return manager.putULong(k, static_cast<TarvoSDK::ULong>(value));
                    });
}

// Any nonzero `value` is stored as true: 1, 7 and -1 all give the same entry, and only 0 gives
// false.
template <typename Char>
tarvo_status setBool(tarvo_settings* settings, const Char* section, const Char* key, int value) {
    return setValue(settings, section, key, nullptr,
                    [value](ConfigManager& manager, const wchar_t* k) {
                        return manager.putBool(k, value != 0);
                    });
}

// Stored through putString, as text made by ShortestText, and not through a put for numbers. The
// outer Guarded is there for making that string, which happens before setValue enters its own.
template <typename Char>
tarvo_status setDouble(tarvo_settings* settings, const Char* section, const Char* key,
                       double value) {
    return Guarded([&]() -> tarvo_status {
        const std::wstring text = TarvoSDK::text::ShortestText(value);
        return setValue(settings, section, key, nullptr,
                        [&text](ConfigManager& manager, const wchar_t* k) {
                            return manager.putString(k, text.c_str());
                        });
    });
}

} // namespace

extern "C" {

// Functions with C linkage can be neither templates nor overloads, so each operation has two
// names, the `_w` one for wide text. Both only forward, and the pointer types select the
// template's `Char`.
tarvo_status tarvo_get_text(tarvo_settings* settings, const char* section, const char* key,
                            const char* fallback, char* buffer, size_t size, size_t* needed) {
    return getText(settings, section, key, fallback, buffer, size, needed);
}

tarvo_status tarvo_get_text_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              const wchar_t* fallback, wchar_t* buffer, size_t size,
                              size_t* needed) {
    return getText(settings, section, key, fallback, buffer, size, needed);
}

tarvo_status tarvo_get_int(tarvo_settings* settings, const char* section, const char* key,
                           int32_t fallback, int32_t* value) {
    return getValue<IntText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_int_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                             int32_t fallback, int32_t* value) {
    return getValue<IntText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_uint(tarvo_settings* settings, const char* section, const char* key,
                            uint32_t fallback, uint32_t* value) {
    return getValue<UIntText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_uint_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              uint32_t fallback, uint32_t* value) {
    return getValue<UIntText>(settings, section, key, fallback, value);
}

// The interface carries a bool as an int, so `T` is int here while BoolText decides which texts
// are accepted.
tarvo_status tarvo_get_bool(tarvo_settings* settings, const char* section, const char* key,
                            int fallback, int* value) {
    return getValue<BoolText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_bool_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              int fallback, int* value) {
    return getValue<BoolText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_double(tarvo_settings* settings, const char* section, const char* key,
                              double fallback, double* value) {
    return getValue<DoubleText>(settings, section, key, fallback, value);
}

tarvo_status tarvo_get_double_w(tarvo_settings* settings, const wchar_t* section,
                                const wchar_t* key, double fallback, double* value) {
    return getValue<DoubleText>(settings, section, key, fallback, value);
}

// A NULL `value` is handed to TakeText like any other, whereas a NULL fallback in tarvo_get_text
// is skipped and means empty text.
tarvo_status tarvo_set_text(tarvo_settings* settings, const char* section, const char* key,
                            const char* value) {
    return setText(settings, section, key, value);
}

tarvo_status tarvo_set_text_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              const wchar_t* value) {
    return setText(settings, section, key, value);
}

tarvo_status tarvo_set_int(tarvo_settings* settings, const char* section, const char* key,
                           int32_t value) {
    return setInt(settings, section, key, value);
}

tarvo_status tarvo_set_int_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                             int32_t value) {
    return setInt(settings, section, key, value);
}

tarvo_status tarvo_set_uint(tarvo_settings* settings, const char* section, const char* key,
                            uint32_t value) {
    return setUInt(settings, section, key, value);
}

tarvo_status tarvo_set_uint_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              uint32_t value) {
    return setUInt(settings, section, key, value);
}

tarvo_status tarvo_set_bool(tarvo_settings* settings, const char* section, const char* key,
                            int value) {
    return setBool(settings, section, key, value);
}

tarvo_status tarvo_set_bool_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key,
                              int value) {
    return setBool(settings, section, key, value);
}

tarvo_status tarvo_set_double(tarvo_settings* settings, const char* section, const char* key,
                              double value) {
    return setDouble(settings, section, key, value);
}

tarvo_status tarvo_set_double_w(tarvo_settings* settings, const wchar_t* section,
                                const wchar_t* key, double value) {
    return setDouble(settings, section, key, value);
}

} // extern "C"
