/*
 * Builds JSON by joining wide strings, with no tree in between and no check of what is nested.
 * JsonString does the escaping, while JsonArray and JsonObject::Add only put punctuation around
 * values that are inserted as they stand, so raw text has to pass through JsonString first.
 */
#include "Json.h"

#include <cstdint>

namespace tarvo_ini {
namespace {

constexpr bool kUtf16 = sizeof(wchar_t) == 2;

// Where wchar_t has two bytes, the step through an unsigned 16-bit type keeps the result within
// 0xFFFF whatever the sign of wchar_t.
std::uint32_t unit(wchar_t c) {
    return kUtf16 ? static_cast<std::uint16_t>(c) : static_cast<std::uint32_t>(c);
}

bool isHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void appendEscape(std::wstring& out, std::uint32_t u) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    out += L"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHex[(u >> shift) & 0xF]);
}

} // namespace

std::wstring JsonString(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    out.push_back(L'"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const std::uint32_t u = unit(c);
        switch (u) {
        case '"':
            out += L"\\\"";
            continue;
        case '\\':
            out += L"\\\\";
            continue;
        case '\n':
            out += L"\\n";
            continue;
        case '\r':
            out += L"\\r";
            continue;
        case '\t':
            out += L"\\t";
            continue;
        case '\b':
            out += L"\\b";
            continue;
        case '\f':
            out += L"\\f";
            continue;
        default:
            break;
        }
        // Lone surrogates are escaped like controls, but only after a pair was ruled out.
        if (u < 0x20 || u == 0x7F) { // NOLINT(bugprone-branch-clone)
            appendEscape(out, u);
        } else if (kUtf16 && isHighSurrogate(u) && i + 1 < text.size() &&
                   isLowSurrogate(unit(text[i + 1]))) {
            out.push_back(c);
            // Advancing i here consumes the low half too; otherwise the next round would escape it
            // as a lone surrogate.
            out.push_back(text[++i]);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendEscape(out, u);
        } else if (u > 0x10FFFF) {
            // Reached only with a wchar_t wider than 16 bits: the value is beyond Unicode, so the
            // replacement character takes its place.
            appendEscape(out, 0xFFFD);
        } else {
            out.push_back(c);
        }
    }
    out.push_back(L'"');
    return out;
}

std::wstring JsonBool(bool value) {
    return value ? L"true" : L"false";
}

std::wstring JsonArray(const std::vector<std::wstring>& values) {
    std::wstring out = L"[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.push_back(L',');
        out += values[i];
    }
    out.push_back(L']');
    return out;
}

// Escapes the name but not the value. A name added twice appears twice, as nothing looks for
// duplicates.
JsonObject& JsonObject::Add(std::wstring_view name, const std::wstring& value) {
    if (!members_.empty())
        members_.push_back(L',');
    members_ += JsonString(name);
    members_.push_back(L':');
    members_ += value;
    return *this;
}

} // namespace tarvo_ini
