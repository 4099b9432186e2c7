#include "util/ini/NameList.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace TarvoSDK {
namespace ini {
namespace {

ULong count(std::size_t n) {
    return n > std::numeric_limits<ULong>::max() ? std::numeric_limits<ULong>::max()
                                                 : static_cast<ULong>(n);
}

void appendName(std::wstring& list, std::wstring_view name) {
    if (name.empty())
        return;
    list.append(name);
    list.push_back(L'\0');
}

// Makes `buffer` hold `needed` cells and gives them, or null when it cannot grow. The cells
// that the buffer already holds are kept rather than cleared, so that a buffer reused for reads
// of similar lengths sets only its length; a buffer that must grow is emptied first, so that
// the growth copies nothing.
wchar_t* cells(Array<wchar_t>& buffer, ArrayLength needed) {
    if (buffer.LengthReserved() < needed) {
        buffer.SetLengthUsed(0);
        if (!buffer.SetLengthReserved(needed))
            return nullptr;
    }
    if (!buffer.SetLengthUsed(needed, L'\0'))
        return nullptr;
    return buffer.Data();
}

// Fills `buffer` with `text` and `terminators` NULs after it.
ULong fill(std::wstring_view text, std::size_t terminators, Array<wchar_t>& buffer) {
    const ArrayLength needed = static_cast<ArrayLength>(text.size()) + terminators;
    wchar_t* out = cells(buffer, needed);
    if (!out)
        return 0;
    if (!text.empty())
        std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
    for (std::size_t i = text.size(); i < needed; ++i)
        out[i] = L'\0';
    return count(text.size());
}

// True when one of the eight bytes of `word` is beyond ASCII or a '%'.
bool hasHighOrPercent(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // A byte of `percents` is zero where `word` holds '%'; the zero-byte test below is exact
    // for telling whether there is one.
    const std::uint64_t percents = word ^ (ones * '%');
    return ((word | ((percents - ones) & ~percents)) & highs) != 0;
}

} // namespace

void KeyNames(const Document& document, std::uint32_t section, std::wstring& list) {
    list.clear();
    if (section == kNotFound)
        return;
    std::wstring scratch;
    for (const std::uint32_t header : document.Sections()[section].headerLines) {
        const std::uint32_t end = document.BlockEnd(header);
        for (std::uint32_t i = header + 1; i < end; ++i) {
            if (document.Lines()[i].kind != LineKind::Entry)
                continue;
            appendName(list, document.NameOf(i, scratch));
        }
    }
}

ULong CopyValue(std::wstring_view value, wchar_t* buffer, ULong size) {
    if (!buffer || size == 0)
        return 0;
    const std::size_t n = value.size() < size ? value.size() : size - 1;
    if (n)
        std::memcpy(buffer, value.data(), n * sizeof(wchar_t));
    buffer[n] = L'\0';
    return count(n);
}

ULong CopyList(std::wstring_view list, ListKind kind, wchar_t* buffer, ULong size) {
    if (!buffer || size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = L'\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        if (!list.empty())
            std::memcpy(buffer, list.data(), list.size() * sizeof(wchar_t));
        buffer[list.size()] = L'\0';
        if (list.empty())
            buffer[1] = L'\0'; // an empty list is a double NUL
        return count(list.size());
    }
    const std::size_t n = size - 2;
    std::memcpy(buffer, list.data(), n * sizeof(wchar_t));
    buffer[n] = L'\0';
    if (kind == ListKind::Sections || n == 0 || list[n - 1] != L'\0')
        buffer[n + 1] = L'\0';
    return count(n);
}

ULong CopyValue(std::wstring_view value, Array<wchar_t>& buffer) {
    return fill(value, 1, buffer);
}

bool CopyPlainValue(std::string_view value, Array<wchar_t>& buffer, ULong& copied) {
    const std::size_t n = value.size();
    wchar_t* out = cells(buffer, static_cast<ArrayLength>(n) + 1);
    if (!out)
        return false;
    const char* in = value.data();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, in + i, sizeof word);
        if (hasHighOrPercent(word))
            return false;
        for (std::size_t k = 0; k < 8; ++k)
            out[i + k] = static_cast<wchar_t>(in[i + k]);
    }
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b >= 0x80 || b == '%')
            return false;
        out[i] = static_cast<wchar_t>(b);
    }
    out[n] = L'\0';
    copied = count(n);
    return true;
}

ULong CopyList(std::wstring_view list, Array<wchar_t>& buffer) {
    return fill(list, list.empty() ? 2 : 1, buffer);
}

} // namespace ini
} // namespace TarvoSDK
