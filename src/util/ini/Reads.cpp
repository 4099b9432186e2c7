/*
 * Answers one read of a parsed document: a null section asks for the section names, a null key for
 * a section's key names, and anything else for a value. ReadRequestOf settles which, and
 * AnswerRead finds the section and returns a view of the answer. A value that is not there is
 * nullopt, while the key list of a missing section is empty text. A key list points into the
 * caller's `list`, so that string must outlive the answer.
 */
#include "util/ini/Reads.h"

#include "rules/InputRules.h"
#include "util/ini/NameList.h"

namespace TarvoSDK {
namespace ini {
namespace {

// A Hidden line answers a read of its key although KeyNames, which takes Entry lines only, does
// not list it.
bool isReadable(LineKind kind) {
    return kind == LineKind::Entry || kind == LineKind::Hidden;
}

} // namespace

ReadRequest ReadRequestOf(const wchar_t* section, const wchar_t* key) {
    ReadRequest request;
    if (!section) {
        request.kind = ReadRequest::Kind::SectionNames;
        return request;
    }
    request.section = NameArgument(section);
    if (!key) {
        request.kind = ReadRequest::Kind::KeyNames;
        return request;
    }
    request.kind = ReadRequest::Kind::Value;
    request.key = NameArgument(key);
    return request;
}

std::optional<std::wstring_view> AnswerRead(const Document& document, const ReadRequest& request,
                                            std::wstring& line, std::wstring& list) {
    const std::uint32_t section = request.kind == ReadRequest::Kind::SectionNames
                                      ? kNotFound
                                      : document.FindSection(request.section);
    return AnswerRead(document, request, section, line, list);
}

std::optional<std::wstring_view> AnswerRead(const Document& document, const ReadRequest& request,
                                            std::uint32_t section, std::wstring& line,
                                            std::wstring& list) {
    if (request.kind == ReadRequest::Kind::SectionNames)
        return std::wstring_view(document.SectionList());
    if (request.kind == ReadRequest::Kind::KeyNames) {
        // Matters when the section is not found: the names left from an earlier read would
        // otherwise be returned.
        list.clear();
        if (section != kNotFound)
            KeyNames(document, section, list);
        return std::wstring_view(list);
    }
    const std::uint32_t found = ReadableKey(document, section, request.key, line);
    if (found == kNotFound)
        return std::nullopt;
    return document.ValueOf(found, line);
}

std::uint32_t ReadableKey(const Document& document, std::uint32_t section, std::wstring_view key,
                          std::wstring& scratch) {
    if (section == kNotFound)
        return kNotFound;
    // Only the line that FindKey picks is judged; when it is of another kind, no further line is
    // tried.
    const std::uint32_t found = document.FindKey(section, key, scratch);
    if (found == kNotFound || !isReadable(document.Lines()[found].kind))
        return kNotFound;
    return found;
}

} // namespace ini
} // namespace TarvoSDK
