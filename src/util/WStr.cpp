/*
 * Keeps a wide string in one heap block that each object owns alone, allocated and freed through
 * UtilAllocateMemory and UtilDeallocateMemory. An empty string may have no block, and data() then
 * lends a shared static terminator. Copied and formatted text goes through assign, while += grows
 * the block itself. A length of -1 marks text that the caller writes through dataForWrite;
 * Length() measures it when next called and stores the result, so methods that calculate with the
 * length call Length() first.
 */
#include "tarvoutil/WStr.h"

#include <cstring>
#include <cwchar>
#include <limits>
#include <new>

#include "os/Locale.h"
#include "util/NumericLocale.h"

namespace {

const wchar_t kEmpty[1] = {L'\0'};

int lengthOf(const wchar_t* text) {
    if (!text)
        return 0;
    const std::size_t n = std::wcslen(text);
    // The limit is one below the int maximum, so that the length plus its terminator still fits an
    // int.
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

// A block for `capacity` characters and a terminator. Its first and last slots hold nulls, so
// that a text written into it is always terminated within the block.
wchar_t* allocateText(int capacity) {
    // Widened before adding 1, so that even the largest capacity cannot overflow int.
    void* block = UtilAllocateMemory((static_cast<std::size_t>(capacity) + 1) * sizeof(wchar_t));
    if (!block) {
        UtilOutOfMemoryException();
        // Reached when UtilOutOfMemoryException returns, as the test seam can make it do; callers
        // never see a null block.
        throw std::bad_alloc();
    }
    wchar_t* text = static_cast<wchar_t*>(block);
    text[0] = L'\0';
    text[capacity] = L'\0';
    return text;
}

} // namespace

WStr::WStr() noexcept = default;

WStr::WStr(const wchar_t* text) {
    assign(text, lengthOf(text));
}

WStr::WStr(const WStr& other) {
    assign(other.data(), other.Length());
}

WStr::WStr(WStr&& other) noexcept
    : text_(other.text_), length_(other.length_), capacity_(other.capacity_) {
    // The source gives up its block, so that only one destructor frees it.
    other.text_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

WStr::~WStr() {
    UtilDeallocateMemory(text_);
}

WStr& WStr::operator=(const WStr& other) {
    if (this != &other)
        assign(other.data(), other.Length());
    return *this;
}

WStr& WStr::operator=(WStr&& other) noexcept {
    if (this != &other) {
        UtilDeallocateMemory(text_);
        text_ = other.text_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.text_ = nullptr;
        other.length_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

WStr& WStr::operator=(const wchar_t* text) {
    assign(text, lengthOf(text));
    return *this;
}

WStr& WStr::operator+=(const WStr& other) {
    const int add = other.Length();
    if (add == 0)
        return *this;
    const int have = Length();
    // Subtracting on the right side keeps the check itself from overflowing.
    if (add > std::numeric_limits<int>::max() - 1 - have)
        throw std::bad_alloc();
    if (have + add > capacity_) {
        // Grow geometrically so that repeated appends stay linear.
        const long long wanted = static_cast<long long>(have) + add;
        const long long grown = static_cast<long long>(capacity_) * 3 / 2;
        const long long limit = std::numeric_limits<int>::max() - 1;
        // With a full capacity of 10 and one character to add, `wanted` is 11 and `grown` 15, so
        // 15 is taken; a long piece takes `wanted`.
        long long capacity = grown > wanted ? grown : wanted;
        if (capacity > limit)
            capacity = limit;
        // `other` may be this string: copy from the old block before it is freed.
        wchar_t* block = allocateText(static_cast<int>(capacity));
        std::memcpy(block, data(), static_cast<std::size_t>(have) * sizeof(wchar_t));
        std::memcpy(block + have, other.data(), static_cast<std::size_t>(add) * sizeof(wchar_t));
        UtilDeallocateMemory(text_);
        text_ = block;
        capacity_ = static_cast<int>(capacity);
    } else {
        std::memmove(text_ + have, other.data(), static_cast<std::size_t>(add) * sizeof(wchar_t));
    }
    length_ = have + add;
    text_[length_] = L'\0';
    return *this;
}

const wchar_t* WStr::data() const noexcept {
    return text_ ? text_ : kEmpty;
}

int WStr::Length() const noexcept {
    if (length_ < 0)
        length_ = text_ ? static_cast<int>(std::wcslen(text_)) : 0;
    return length_;
}

wchar_t& WStr::operator[](int index) {
    // A string without a block gets one slot of its own, since the shared kEmpty is const and must
    // not be written through the returned reference.
    if (!text_) {
        text_ = allocateText(0);
        text_[0] = L'\0';
        capacity_ = 0;
        length_ = 0;
    }
    return text_[index];
}

wchar_t WStr::operator[](int index) const noexcept {
    return data()[index];
}

void WStr::remove(int index) {
    const int n = Length();
    if (index < 0 || index >= n)
        return;
    std::memmove(text_ + index, text_ + index + 1,
                 static_cast<std::size_t>(n - index) * sizeof(wchar_t)); // moves the terminator
    length_ = n - 1;
}

wchar_t* WStr::dataForWrite(int n) {
    if (n < 0)
        n = 0;
    if (!text_ || n > capacity_) {
        // Allocated before the old block is freed, so a throw leaves the string as it was. The old
        // text is not carried over.
        wchar_t* block = allocateText(n);
        UtilDeallocateMemory(text_);
        text_ = block;
        capacity_ = n;
    }
    text_[0] = L'\0';
    // Bounds the later measuring in Length(): text that fills all `n` slots still ends here,
    // provided the caller leaves this slot alone.
    text_[n] = L'\0';
    length_ = -1;
    return text_;
}

// The C-style variadic formatting functions are the class's public interface.
int WStr::printf(const wchar_t* format, ...) { // NOLINT(cert-dcl50-cpp)
    va_list args;
    va_start(args, format);
    const int n = vprintf_l(format, nullptr, args);
    va_end(args);
    return n;
}

// NOLINTNEXTLINE(cert-dcl50-cpp)
int WStr::printf_l(const wchar_t* format, const TarvoSDK::Util::NumericLocale* locale, ...) {
    va_list args;
    va_start(args, locale);
    const int n = vprintf_l(format, locale, args);
    va_end(args);
    return n;
}

int WStr::vprintf_l(const wchar_t* format, const TarvoSDK::Util::NumericLocale* locale,
                    va_list args) {
    // Formatted into a separate buffer, so that arguments may point into this string's own text.
    std::wstring text;
    if (!format || !TarvoSDK::Util::detail::FormatNumbers(text, format, locale, args) ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1)) {
        assign(nullptr, 0);
        return -1;
    }
    // A NUL that the format produced (%c of 0) ends the string, as it would a C text.
    const int length = lengthOf(text.c_str());
    assign(text.c_str(), length);
    return length;
}

// `text` may lie inside this string's block: the growing branch copies before it frees, and the
// other uses memmove. `length` must not exceed the characters at `text`, which may be null only
// when it is 0.
void WStr::assign(const wchar_t* text, int length) {
    if (length == 0) {
        if (text_) {
            text_[0] = L'\0';
        }
        length_ = 0;
        return;
    }
    if (length > capacity_ || !text_) {
        wchar_t* block = allocateText(length);
        std::memcpy(block, text, static_cast<std::size_t>(length) * sizeof(wchar_t));
        UtilDeallocateMemory(text_);
        text_ = block;
        capacity_ = length;
    } else {
        std::memmove(text_, text, static_cast<std::size_t>(length) * sizeof(wchar_t));
    }
    text_[length] = L'\0';
    length_ = length;
}

// Compares the length, not the characters: for a string holding "abc", != 3 is false.
bool operator!=(const WStr& text, int number) {
    return text.Length() != number;
}
