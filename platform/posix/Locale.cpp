// POSIX: the user's decimal separator and formatting under the "C" numeric conventions.
#include "platform/os/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/text/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// The "C" numeric locale, created once and never freed (it lives as long as the process).
locale_t cNumericLocale() {
    static const locale_t kLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return kLocale;
}

// Makes `locale` the calling thread's locale for the lifetime of the object. Only this thread
// sees the switch; the process locale and every other thread keep theirs.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale)
        : previous_(locale ? ::uselocale(locale) : static_cast<locale_t>(0)) {}
    ~ThreadLocaleScope() {
        if (previous_)
            ::uselocale(previous_);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t previous_;
};

// The calling thread's locale with only its numeric conventions replaced by those of "C",
// owned by the object.
class ThreadLocaleWithCNumerics {
public:
    ThreadLocaleWithCNumerics() {
        const locale_t copy = ::duplocale(::uselocale(static_cast<locale_t>(0)));
        if (!copy)
            return;
        locale_ = ::newlocale(LC_NUMERIC_MASK, "C", copy);
        if (!locale_)
            ::freelocale(copy);
    }
    ~ThreadLocaleWithCNumerics() {
        if (locale_)
            ::freelocale(locale_);
    }
    ThreadLocaleWithCNumerics(const ThreadLocaleWithCNumerics&) = delete;
    ThreadLocaleWithCNumerics& operator=(const ThreadLocaleWithCNumerics&) = delete;

    locale_t get() const { return locale_; }

private:
    locale_t locale_ = static_cast<locale_t>(0);
};

int finish(int written, std::size_t size) {
    if (written < 0 || static_cast<std::size_t>(written) >= size)
        return -1;
    return written;
}

} // namespace

std::wstring UserDecimalSeparator() {
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (!user)
        return {};
    const char* point = ::nl_langinfo_l(RADIXCHAR, user);
    std::wstring separator = point ? text::Utf8ToWide(point) : std::wstring();
    ::freelocale(user);
    if (separator.size() > 3)
        separator.resize(3);
    return separator;
}

bool FormatText(std::wstring& out, const wchar_t* format, va_list args, bool cNumerics) {
    out.clear();
    if (!format)
        return false;
    // A memory stream grows to the whole text in one pass; vswprintf could only say that a
    // buffer was too small, in the same way as it reports an invalid format.
    wchar_t* text = nullptr;
    std::size_t length = 0;
    std::FILE* stream = ::open_wmemstream(&text, &length);
    if (!stream)
        return false;
    int written = -1;
    if (cNumerics) {
        const ThreadLocaleWithCNumerics locale;
        if (locale.get()) {
            const ThreadLocaleScope scope(locale.get());
            written = std::vfwprintf(stream, format, args);
        }
    } else {
        written = std::vfwprintf(stream, format, args);
    }
    const bool closed = std::fclose(stream) == 0;
    const bool ok = written >= 0 && closed && text;
    if (ok)
        out.assign(text, length);
    std::free(text);
    return ok;
}

int FormatWithCNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    const ThreadLocaleScope scope(cNumericLocale());
    return finish(std::vswprintf(buffer, size, format, args), size);
}

int FormatWithCurrentNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format,
                              va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    return finish(std::vswprintf(buffer, size, format, args), size);
}

} // namespace os
} // namespace TarvoSDK
