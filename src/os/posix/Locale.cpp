// POSIX: the user's decimal separator and formatting under the "C" numeric conventions.
#include "os/Locale.h"
#include "os/RealSystem.h"

#include <langinfo.h>
// uselocale and newlocale are POSIX additions to <locale.h>, not declared by <clocale>.
#include <locale.h> // NOLINT(modernize-deprecated-headers)

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>

#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// POSIX spells the absent locale (locale_t)0; locale_t need not be a pointer type.
const locale_t kNoLocale = static_cast<locale_t>(0); // NOLINT(modernize-use-nullptr)

// Makes `locale` the calling thread's locale for the lifetime of the object. Only this thread
// sees the switch; the process locale and every other thread keep theirs.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale)
        : previous_(locale ? ::uselocale(locale) : kNoLocale) {}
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
// owned by the object (none when not wanted).
class ThreadLocaleWithCNumerics {
public:
    explicit ThreadLocaleWithCNumerics(bool wanted = true) {
        if (!wanted)
            return;
        const locale_t copy = ::duplocale(::uselocale(kNoLocale));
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
    locale_t locale_ = kNoLocale;
};

int finish(int written, std::size_t size) {
    if (written < 0 || static_cast<std::size_t>(written) >= size)
        return -1;
    return written;
}

// The separators of the locale names met so far. Each name's locale is made once, under the
// table's lock, and kept for the life of the process: the C library loads a locale's data on
// its first use and unloads it when its last user frees it, with locks of its own that a
// thread checker cannot see, so making and freeing one locale on several threads at once shows
// as a race. Kept, a name's data is loaded once; the lock orders the lookups of new names.
// Entries are only ever added, each in full before the count that covers it is published, so
// that a name met before is found without the lock.
class SeparatorTable {
public:
    SeparatorTable() = default;
    SeparatorTable(const SeparatorTable&) = delete;
    SeparatorTable& operator=(const SeparatorTable&) = delete;
    ~SeparatorTable() {
        for (std::size_t i = 0; i < published_.load(std::memory_order_acquire); ++i)
            ::freelocale(entries_[i].locale);
    }

    // The separator of locale `name`; empty when no such locale is installed (not remembered,
    // so that a later installation is seen).
    std::wstring Of(const char* name) {
        if (const Entry* known = find(name, published_.load(std::memory_order_acquire)))
            return known->separator;
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t count = published_.load(std::memory_order_relaxed);
        if (const Entry* known = find(name, count))
            return known->separator;
        const locale_t locale = ::newlocale(LC_NUMERIC_MASK, name, kNoLocale);
        if (!locale)
            return {};
        const char* point = ::nl_langinfo_l(RADIXCHAR, locale);
        std::wstring separator = point ? text::Utf8ToWide(point) : std::wstring();
        if (separator.size() > 3)
            separator.resize(3);
        if (count < kMostNames) {
            entries_[count] = Entry{name, separator, locale};
            published_.store(count + 1, std::memory_order_release);
        } else {
            ::freelocale(locale); // an environment that keeps naming new locales
        }
        return separator;
    }

private:
    static constexpr std::size_t kMostNames = 64;
    struct Entry {
        std::string name;
        std::wstring separator;
        locale_t locale = kNoLocale;
    };

    const Entry* find(const char* name, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (entries_[i].name == name)
                return &entries_[i];
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::atomic<std::size_t> published_{0};
    std::array<Entry, kMostNames> entries_;
};

// The value of `variable` in one entry of the environment ("NAME=value"), or null when the
// entry names another variable.
const char* valueIn(const char* entry, std::string_view variable) {
    for (const char letter : variable) {
        if (*entry++ != letter)
            return nullptr;
    }
    return *entry == '=' ? entry + 1 : nullptr;
}

// The locale name that governs the user's numbers: the first of LC_ALL, LC_NUMERIC and LANG
// that is set and not empty, each as getenv would give it (its first entry in the
// environment), found in one pass over the environment instead of one per variable.
const char* numericLocaleName() {
    const char* all = nullptr;
    const char* numeric = nullptr;
    const char* lang = nullptr;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        if (text[0] != 'L')
            continue;
        if (text[1] == 'C' && text[2] == '_') {
            if (!all)
                all = valueIn(text + 3, "ALL");
            if (!numeric)
                numeric = valueIn(text + 3, "NUMERIC");
        } else if (!lang) {
            lang = valueIn(text + 1, "ANG");
        }
    }
    for (const char* value : {all, numeric, lang}) {
        if (value && *value)
            return value;
    }
    return "C";
}

} // namespace

std::wstring RealSystem::UserDecimalSeparator() {
    // The user's numeric locale is named by the environment, read at every call as the C
    // library reads it; what a name means is looked up once per name, since loading a locale
    // costs several system calls.
    static SeparatorTable table;
    return table.Of(numericLocaleName());
}

bool FormatText(std::wstring& out, const wchar_t* format, va_list args, bool cNumerics) {
    out.clear();
    if (!format)
        return false;
    ThreadLocaleWithCNumerics locale(cNumerics);
    if (cNumerics && !locale.get())
        return false;
    const ThreadLocaleScope scope(locale.get());

    // Most texts fit a small buffer. vswprintf reports a text that does not fit in the same
    // way as an invalid format, so a failure there goes on to a memory stream, which grows to
    // the whole text in one pass and fails only for a format that cannot be applied.
    wchar_t small[256];
    va_list attempt;
    va_copy(attempt, args);
    const int fitted = std::vswprintf(small, sizeof small / sizeof small[0], format, attempt);
    va_end(attempt);
    if (fitted >= 0) {
        out.assign(small, static_cast<std::size_t>(fitted));
        return true;
    }

    wchar_t* text = nullptr;
    std::size_t length = 0;
    std::FILE* stream = ::open_wmemstream(&text, &length);
    if (!stream)
        return false;
    const int written = std::vfwprintf(stream, format, args);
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
    const ThreadLocaleWithCNumerics locale;
    if (!locale.get())
        return -1;
    const ThreadLocaleScope scope(locale.get());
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
