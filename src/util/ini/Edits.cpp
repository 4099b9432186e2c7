#include "util/ini/Edits.h"

#include <algorithm>
#include <vector>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
namespace {

struct Splice {
    std::uint64_t begin;
    std::uint64_t end;
    std::string bytes;
};

enum class Attempt { Unchanged, Changed, CannotEncode };

struct Draft {
    Attempt attempt = Attempt::Unchanged;
    std::string bytes;
    // A value written into an existing line: that line and its new text bytes.
    std::uint32_t line = kNotFound;
    std::string lineBytes;
};

std::string applySplices(const std::string& bytes, std::vector<Splice>& splices) {
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(bytes.size() + 64);
    std::uint64_t at = 0;
    for (const Splice& s : splices) {
        out.append(bytes, at, s.begin - at);
        out.append(s.bytes);
        at = s.end;
    }
    out.append(bytes, at, std::string::npos);
    return out;
}

// New lines, each ended by a line break as the system's functions end them, also at the end
// of the file; `breakFirst` ends the line before them (the file's last, which has none).
bool encodeLines(const Document& document, std::initializer_list<std::wstring_view> lines,
                 bool breakFirst, std::string& out) {
    const std::string lineBreak = LineBreakBytes(document.TextEncoding(), document.NewLineBreak());
    if (breakFirst)
        out.append(lineBreak);
    for (const std::wstring_view line : lines) {
        if (!EncodeAppend(document.TextEncoding(), line, out))
            return false;
        out.append(lineBreak);
    }
    return true;
}

bool isKeyLine(LineKind kind) {
    return kind == LineKind::Entry || kind == LineKind::Bare;
}

// The key line that a write adds: the key as the caller spelled it, '=', the value.
std::wstring newKeyLine(const EditRequest& request) {
    std::wstring line;
    NewKeyLine(request.keySpelling.empty() ? request.key : request.keySpelling, request.value,
               line);
    return line;
}

// Add section: a new section at the end of the file, its header and the key line. False when
// the file's encoding cannot hold them.
bool addSection(const Document& document, const EditRequest& request,
                std::vector<Splice>& splices) {
    std::wstring header = L"[";
    header.append(request.sectionSpelling.empty() ? request.section : request.sectionSpelling);
    header.push_back(L']');
    const auto& lines = document.Lines();
    const bool openLast = !lines.empty() && lines.back().breakBytes == 0;
    Splice splice{document.Bytes().size(), document.Bytes().size(), {}};
    if (!encodeLines(document, {header, newKeyLine(request)}, openLast, splice.bytes))
        return false;
    splices.push_back(std::move(splice));
    return true;
}

// Add key: a new key line after the last key line of the section's first block, so that
// comments and blank lines before the next section stay with that section. False when the
// file's encoding cannot hold it.
bool addKey(const Document& document, std::uint32_t section, const EditRequest& request,
            std::vector<Splice>& splices) {
    const std::uint32_t header = document.Sections()[section].headerLines.front();
    const std::uint32_t end = document.BlockEnd(header);
    std::uint32_t last = header;
    for (std::uint32_t i = header + 1; i < end; ++i) {
        if (isKeyLine(document.Lines()[i].kind))
            last = i;
    }
    const bool openLast = document.Lines()[last].breakBytes == 0;
    const std::uint64_t at = document.LineEnd(last);
    Splice splice{at, at, {}};
    if (!encodeLines(document, {newKeyLine(request)}, openLast, splice.bytes))
        return false;
    splices.push_back(std::move(splice));
    return true;
}

// Replace value: the value of the key line `found` changes in place; the name, spacing and
// case of the line stay. A line without '=' gets one. Unchanged when the line stays as it is.
Attempt replaceValue(const Document& document, std::uint32_t found, const EditRequest& request,
                     Draft& draft, std::vector<Splice>& splices) {
    std::wstring old;
    document.LineText(found, old);
    std::wstring text;
    WithValue(old, request.value, text);
    if (text == old)
        return Attempt::Unchanged;
    if (!EncodeAppend(document.TextEncoding(), text, draft.lineBytes))
        return Attempt::CannotEncode;
    const Line& line = document.Lines()[found];
    draft.line = found;
    splices.push_back({line.begin, line.begin + document.LineBytes(found).size(), draft.lineBytes});
    return Attempt::Changed;
}

// Text added at the end of a file whose last code unit is incomplete (a UTF-16 file that ends
// in a stray byte, read as U+FFFD) takes the place of those bytes, with that U+FFFD written
// whole before it, so that the new text stays aligned and the last line reads as before.
// Completing the unit instead would make it some other character: a line break, a bracket or
// "=" that changes the structure.
void keepIncompleteTail(const Document& document, std::vector<Splice>& splices) {
    const std::string& bytes = document.Bytes();
    std::string replacement;
    const std::size_t stray = IncompleteTail(document, replacement);
    if (stray == 0 || splices.back().begin != bytes.size())
        return;
    splices.back().begin = bytes.size() - stray;
    splices.back().bytes.insert(0, replacement);
}

// The draft of a document with `splices` applied; Unchanged when there are none.
Draft spliced(const Document& document, std::vector<Splice>& splices, Draft draft = {}) {
    if (splices.empty())
        return draft;
    draft.attempt = Attempt::Changed;
    draft.bytes = applySplices(document.Bytes(), splices);
    return draft;
}

// Set value: the key's value in its line, else a new key line, else a new section.
Draft setValue(const Document& document, const EditRequest& request) {
    Draft draft;
    std::vector<Splice> splices;
    const std::uint32_t section = document.FindSection(request.section);
    std::wstring scratch;
    const std::uint32_t found =
        section == kNotFound ? kNotFound : document.FindKey(section, request.key, scratch);
    if (found != kNotFound) {
        draft.attempt = replaceValue(document, found, request, draft, splices);
        if (draft.attempt != Attempt::Changed)
            return draft;
    } else if (!(section == kNotFound ? addSection(document, request, splices)
                                      : addKey(document, section, request, splices))) {
        draft.attempt = Attempt::CannotEncode;
        return draft;
    }
    keepIncompleteTail(document, splices);
    return spliced(document, splices, std::move(draft));
}

// Delete key: every line of the key goes, in every block of its section, so that the key is
// really gone afterwards.
Draft deleteKey(const Document& document, const EditRequest& request) {
    std::vector<Splice> splices;
    const std::uint32_t section = document.FindSection(request.section);
    if (section == kNotFound)
        return Draft();
    std::wstring scratch;
    for (const std::uint32_t header : document.Sections()[section].headerLines) {
        const std::uint32_t end = document.BlockEnd(header);
        for (std::uint32_t i = header + 1; i < end; ++i) {
            if (isKeyLine(document.Lines()[i].kind) &&
                EqualFolded(document.NameOf(i, scratch), request.key))
                splices.push_back({document.Lines()[i].begin, document.LineEnd(i), {}});
        }
    }
    return spliced(document, splices);
}

// Delete section: every block of the section goes, its header and all its lines.
Draft deleteSection(const Document& document, const EditRequest& request) {
    std::vector<Splice> splices;
    const std::uint32_t section = document.FindSection(request.section);
    if (section == kNotFound)
        return Draft();
    for (const std::uint32_t header : document.Sections()[section].headerLines)
        splices.push_back(
            {document.Lines()[header].begin, document.LineEnd(document.BlockEnd(header) - 1), {}});
    return spliced(document, splices);
}

Draft draftOf(const Document& document, const EditRequest& request) {
    switch (request.kind) {
    case EditRequest::Kind::SetValue:
        return setValue(document, request);
    case EditRequest::Kind::DeleteKey:
        return deleteKey(document, request);
    case EditRequest::Kind::DeleteSection:
        return deleteSection(document, request);
    }
    return Draft();
}

// What the detection of a file without a byte order mark makes of one line's text: plain
// ASCII, UTF-8 with other characters, or no UTF-8.
enum class LineTextClass { Ascii, Utf8, NotUtf8 };

LineTextClass classOf(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return LineTextClass::Ascii;
    return ReadsAsUtf8(Encoding::Utf8, text) ? LineTextClass::Utf8 : LineTextClass::NotUtf8;
}

// True when the draft's new text of one line leaves the file's detected encoding as it is:
// a byte order mark decides alone; without one, detection counts lines of each class (no
// multi-byte sequence runs across a line break), so a line that keeps its class keeps the
// answer, which for a document is its own encoding. Spares a pass over the whole file.
bool keepsEncoding(const Document& document, const Draft& draft) {
    if (!ByteOrderMark(document.TextEncoding()).empty())
        return true;
    return classOf(document.LineBytes(draft.line)) == classOf(draft.lineBytes);
}

// The document after a changed draft, or null when the new bytes would read differently in
// the encoding that a reader detects for them (the file must then change encoding).
std::shared_ptr<const Document> finish(const Document& document, Draft& draft,
                                       const os::TextConventions& conventions) {
    const Encoding encoding = document.TextEncoding();
    const bool oneLine = draft.line != kNotFound;
    if (oneLine && keepsEncoding(document, draft))
        return document.WithLinesReplaced(std::move(draft.bytes),
                                          {{draft.line, draft.lineBytes.size()}});
    const std::optional<Encoding> asRead = EncodingAsRead(encoding, draft.bytes, conventions);
    if (!asRead)
        return nullptr;
    if (*asRead != encoding)
        return Document::Parse(std::move(draft.bytes), *asRead, conventions);
    if (oneLine)
        return document.WithLinesReplaced(std::move(draft.bytes),
                                          {{draft.line, draft.lineBytes.size()}});
    return Document::Parse(std::move(draft.bytes), encoding, conventions);
}

} // namespace

void NewKeyLine(std::wstring_view key, std::wstring_view value, std::wstring& line) {
    line.assign(key);
    line.push_back(L'=');
    line.append(value);
}

void WithValue(const std::wstring& old, std::wstring_view value, std::wstring& text) {
    const LineParts parts = ParseLine(old);
    text.clear();
    text.reserve(old.size() + value.size() + 1);
    if (parts.kind == LineKind::Entry) {
        text.assign(old, 0, parts.valueBegin);
        text.append(value);
        text.append(old, parts.valueEnd, std::wstring::npos);
    } else {
        text.assign(old, 0, parts.nameEnd);
        text.push_back(L'=');
        text.append(value);
        text.append(old, parts.nameEnd, std::wstring::npos);
    }
}

std::size_t IncompleteTail(const Document& document, std::string& replacement) {
    const std::size_t stray =
        IncompleteTailBytes(document.TextEncoding(),
                            std::string_view(document.Bytes()).substr(document.ContentStart()));
    if (stray != 0)
        EncodeAppend(document.TextEncoding(), std::wstring_view(L"\xFFFD", 1), replacement);
    return stray;
}

std::shared_ptr<const Document> ToNewFileEncoding(const Document& document,
                                                  const os::TextConventions& conventions) {
    const Encoding target = NewFileEncoding(conventions);
    if (document.TextEncoding() == target)
        return nullptr;
    std::string bytes(ByteOrderMark(target));
    std::wstring text;
    const std::string& old = document.Bytes();
    for (std::uint32_t i = 0; i < document.Lines().size(); ++i) {
        const Line& line = document.Lines()[i];
        // The line with its own break, converted as text.
        text.clear();
        DecodeAppend(document.TextEncoding(),
                     std::string_view(old.data() + line.begin, document.LineEnd(i) - line.begin),
                     text);
        if (!EncodeAppend(target, text, bytes))
            return nullptr;
    }
    return Document::Parse(std::move(bytes), target, conventions);
}

EditResult ApplyEdit(const Document& document, const EditRequest& request,
                     const os::TextConventions& conventions) {
    EditResult result;
    const bool answered =
        InFileOrNewFileEncoding(document, conventions, [&](const Document& current) {
            Draft draft = draftOf(current, request);
            if (draft.attempt == Attempt::Unchanged) {
                result.outcome = EditOutcome::Unchanged;
                return true;
            }
            if (draft.attempt == Attempt::Changed) {
                result.document = finish(current, draft, conventions);
                if (result.document) {
                    result.outcome = EditOutcome::Changed;
                    return true;
                }
            }
            return false;
        });
    if (!answered) {
        result.outcome = EditOutcome::Refused;
        result.document.reset();
    }
    return result;
}

} // namespace ini
} // namespace TarvoSDK
