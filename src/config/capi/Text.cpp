/*
 * Moves text between callers' buffers and the wide strings used inside, and words the places named
 * in messages. Arguments enter through TakeText. Results leave through GiveText or GiveNames,
 * which build the complete text with its NULs and pass it to give, where it is measured and then
 * copied whole or refused. StartBuffer has to run before them, because it is what turns away a
 * NULL buffer with a size.
 */
#include "config/capi/Text.h"

#include <cstdio>

#include "config/capi/LastError.h"
#include "config/capi/Utf8.h"

namespace tarvo_capi {
namespace {

// The unnamed parameter only selects the overload: templates pass Char() to get text in the
// buffer's own units.
std::string encoded(std::wstring_view text, char) {
    return Utf8FromWide(text);
}

std::wstring encoded(std::wstring_view text, wchar_t) {
    return std::wstring(text);
}

const char* unitName(char) {
    return "bytes";
}

const char* unitName(wchar_t) {
    return "wide characters";
}

template <typename Char>
tarvo_status startBuffer(Char* buffer, std::size_t size, std::size_t* needed) {
    // Set before the NULL check, so a refused call also leaves defined values.
    if (needed)
        *needed = 0;
    if (buffer && size > 0)
        buffer[0] = Char(0);
    if (!buffer && size > 0)
        return Report(TARVO_INVALID_ARGUMENT, "the buffer is NULL but its size is not 0");
    return TARVO_OK;
}

// `units` (with its final NUL, or NULs) into the buffer when it fits.
template <typename Char>
tarvo_status give(const std::basic_string<Char>& units, Char* buffer, std::size_t size,
                  std::size_t* needed) {
    // Set even when the text does not fit. The text abc needs 4 units with its NUL; a buffer of 3
    // is left empty and `*needed` is 4.
    if (needed)
        *needed = units.size();
    if (units.size() > size) {
        if (buffer && size > 0)
            buffer[0] = Char(0);
        return Report(TARVO_BUFFER_TOO_SMALL, "the buffer holds " + std::to_string(size) + " " +
                                                  unitName(Char()) + "; the result needs " +
                                                  std::to_string(units.size()));
    }
    // `units` holds at least its NUL, so a buffer of size 0 never gets this far. copy adds no
    // terminator; the one copied is part of `units`.
    units.copy(buffer, units.size());
    return TARVO_OK;
}

template <typename Char>
tarvo_status giveNames(const std::vector<std::wstring>& names, Char* buffer, std::size_t size,
                       std::size_t* needed, std::size_t* count) {
    if (count)
        *count = 0;
    std::basic_string<Char> units;
    for (const std::wstring& name : names) {
        units += encoded(name, Char());
        units.push_back(Char(0));
    }
    // Ends the list: the names a and bc become a, NUL, b, c, NUL, NUL, which is 6 units. No names
    // give one NUL.
    units.push_back(Char(0));
    const tarvo_status status = give(units, buffer, size, needed);
    if (count && status == TARVO_OK)
        *count = names.size();
    return status;
}

void appendEscaped(std::string& out, wchar_t c) {
    switch (c) {
    case L'\n':
        out += "\\n";
        return;
    case L'\r':
        out += "\\r";
        return;
    case L'\t':
        out += "\\t";
        return;
    default:
        break;
    }
    // Quoted passes only characters below 0x20 and 0x7F, so the escape is four characters and a
    // NUL, such as \x1B.
    char escape[8];
    std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(c));
    out += escape;
}

} // namespace

tarvo_status TakeText(const char* text, const char* what, std::wstring& out) {
    if (!text)
        return Report(TARVO_INVALID_ARGUMENT, std::string("the ") + what + " is NULL");
    if (!WideFromUtf8(text, out))
        return Report(TARVO_INVALID_ARGUMENT, std::string("the ") + what + " is not valid UTF-8");
    return TARVO_OK;
}

tarvo_status TakeText(const wchar_t* text, const char* what, std::wstring& out) {
    if (!text)
        return Report(TARVO_INVALID_ARGUMENT, std::string("the ") + what + " is NULL");
    out.assign(text);
    return TARVO_OK;
}

tarvo_status StartBuffer(char* buffer, std::size_t size, std::size_t* needed) {
    return startBuffer(buffer, size, needed);
}

tarvo_status StartBuffer(wchar_t* buffer, std::size_t size, std::size_t* needed) {
    return startBuffer(buffer, size, needed);
}

tarvo_status GiveText(std::wstring_view text, char* buffer, std::size_t size, std::size_t* needed) {
    std::string units = Utf8FromWide(text);
    units.push_back('\0');
    return give(units, buffer, size, needed);
}

tarvo_status GiveText(std::wstring_view text, wchar_t* buffer, std::size_t size,
                      std::size_t* needed) {
    // A view need not end in a NUL, so it is copied before one is added.
    std::wstring units(text);
    units.push_back(L'\0');
    return give(units, buffer, size, needed);
}

tarvo_status GiveNames(const std::vector<std::wstring>& names, char* buffer, std::size_t size,
                       std::size_t* needed, std::size_t* count) {
    return giveNames(names, buffer, size, needed, count);
}

tarvo_status GiveNames(const std::vector<std::wstring>& names, wchar_t* buffer, std::size_t size,
                       std::size_t* needed, std::size_t* count) {
    return giveNames(names, buffer, size, needed, count);
}

std::string Quoted(std::wstring_view text) {
    std::string out = "'";
    std::size_t start = 0;
    // Runs one step past the end to write out the last run of plain text; `control` is false
    // there, so text[i] is not read.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool control =
            i < text.size() && (static_cast<unsigned>(text[i]) < 0x20 || text[i] == L'\x7F');
        if (i == text.size() || control) {
            // Whole runs are converted, not single units, so a surrogate pair on Windows is not
            // split.
            out += Utf8FromWide(text.substr(start, i - start));
            if (control)
                appendEscaped(out, text[i]);
            start = i + 1;
        }
    }
    return out + "'";
}

std::string KeyPlace(const std::wstring& section, const std::wstring& key, std::wstring_view file) {
    return "key " + Quoted(key) + " in " + SectionPlace(section, file);
}

std::string SectionPlace(const std::wstring& section, std::wstring_view file) {
    // The brackets show where the name starts and ends, as in the file.
    std::string name = Quoted(section);
    // Quoted returns at least its two quotes, so even an empty name has a first and a last
    // character to replace.
    name.front() = '[';
    name.back() = ']';
    return "section " + name + " of " + Utf8FromWide(file);
}

} // namespace tarvo_capi
