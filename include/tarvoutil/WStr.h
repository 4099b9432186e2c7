// WStr: the wide string of both libraries. Storage comes from the platform heap.
#pragma once

#include <cstdarg>

#include "tarvoutil/Export.h"
#include "tarvoutil/Locale.h"
#include "tarvoutil/Memory.h"

// A null-terminated wide text. Every operation that takes a text accepts null as the empty
// text. Operations that need storage throw std::bad_alloc when the platform heap is exhausted
// (after UtilOutOfMemoryException); the string then keeps its previous text.
class TARVOUTIL_API WStr : public TarvoHeapOperators {
public:
    WStr() noexcept;
    WStr(const wchar_t* text); // NOLINT(google-explicit-constructor): text converts by design
    WStr(const WStr& other);
    WStr(WStr&& other) noexcept;
    ~WStr();

    WStr& operator=(const WStr& other);
    WStr& operator=(WStr&& other) noexcept;
    WStr& operator=(const wchar_t* text);
    WStr& operator+=(const WStr& other);

    // The text, never null; valid until the string next changes.
    const wchar_t* data() const noexcept;
    // Hands the text to functions taking const wchar_t*, as callers of the class expect.
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator const wchar_t*() const noexcept { return data(); }

    // Characters before the terminator.
    int Length() const noexcept;

    // The character at index, 0 <= index <= Length() (the terminator at Length()).
    wchar_t& operator[](int index);
    wchar_t operator[](int index) const noexcept;

    // Deletes the character at index; an index outside the text changes nothing.
    void remove(int index);

    // A buffer for n characters and a terminator, initially holding an empty text. After the
    // caller has written a null-terminated text there, the string holds that text.
    wchar_t* dataForWrite(int n);

    // Replace the contents with formatted text and return its length, or -1 (contents empty)
    // when the format cannot be applied. The text may have any length. Wide text arguments
    // are written with %ls on every platform (%s means narrow text to the POSIX runtime). printf_l
    // formats numbers by the given locale's conventions (null: those in force); neither ever
    // changes a locale another thread sees.
    int printf(const wchar_t* format, ...);
    int printf_l(const wchar_t* format, const TarvoSDK::Util::NumericLocale* locale, ...);
    int vprintf_l(const wchar_t* format, const TarvoSDK::Util::NumericLocale* locale, va_list args);

private:
    void assign(const wchar_t* text, int length);

    wchar_t* text_ = nullptr; // null while nothing is stored
    mutable int length_ = 0;  // -1 after dataForWrite, until the written text is measured
    int capacity_ = 0;        // characters that fit, terminator excluded
};

// Compares the string's length with a number: `text != 0` is true when the string holds text.
TARVOUTIL_API bool operator!=(const WStr& text, int number);
