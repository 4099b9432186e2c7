// Stage six of the INI engine: the reads of a document, named like the edits. A read asks for
//   value          the value of a key, as read (trimmed, one pair of quotes taken off)
//   key names      the listed keys of a section, in file order
//   section names  the names of all sections, in file order
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

// What a read asks of a document, as the profile functions' arguments give it.
struct ReadRequest {
    enum class Kind { Value, KeyNames, SectionNames };
    Kind kind = Kind::Value;
    std::wstring_view section; // trimmed (not used by SectionNames)
    std::wstring_view key;     // trimmed (Value only)
};

// The request of the profile functions' arguments: no section asks for the section names, a
// section without a key for its key names.
ReadRequest ReadRequestOf(const wchar_t* section, const wchar_t* key);

// The text that `document` answers to `request`: a value, or a name list (see NameList.h).
// Nullopt for a value that is absent or not readable, where the caller's default answers.
// The text lies in `document`, in `line` or in `list`.
std::optional<std::wstring_view> AnswerRead(const Document& document, const ReadRequest& request,
                                            std::wstring& line, std::wstring& list);
// The same, with `section` the index of request.section in `document` (kNotFound when it has
// none), found by the caller; not used by SectionNames.
std::optional<std::wstring_view> AnswerRead(const Document& document, const ReadRequest& request,
                                            std::uint32_t section, std::wstring& line,
                                            std::wstring& list);

// The key line of `document` whose value a read of `key` (trimmed) in `section` (an index of
// `document`, or kNotFound) answers: an Entry or Hidden line; kNotFound when there is none and
// the caller's default answers.
std::uint32_t ReadableKey(const Document& document, std::uint32_t section, std::wstring_view key,
                          std::wstring& scratch);

} // namespace ini
} // namespace TarvoSDK
