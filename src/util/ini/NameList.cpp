#include "util/ini/NameList.h"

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

ULong CopyList(std::wstring_view list, Array<wchar_t>& buffer) {
    return fill(list, list.empty() ? 2 : 1, buffer);
}

wchar_t* ValueCells(Array<wchar_t>& buffer, std::size_t length) {
    return cells(buffer, static_cast<ArrayLength>(length) + 1);
}

ULong EndValue(Array<wchar_t>& buffer, std::size_t length) {
    buffer.Data()[length] = L'\0';
    buffer.SetLengthUsed(static_cast<ArrayLength>(length) + 1);
    return count(length);
}

} // namespace ini
} // namespace TarvoSDK
