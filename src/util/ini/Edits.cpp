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

bool isKeyLine(LineKind kind) { return kind == LineKind::Entry || kind == LineKind::Bare; }

Draft setValue(const Document& document, const EditRequest& request) {
    Draft draft;
    std::wstring scratch;
    const std::uint32_t section = document.FindSection(request.section);
    std::wstring entry(request.keySpelling.empty() ? request.key : request.keySpelling);
    entry.push_back(L'=');
    entry.append(request.value);

    std::vector<Splice> splices;
    if (section == kNotFound) {
        // A new section goes at the end of the file.
        std::wstring header = L"[";
        header.append(request.sectionSpelling.empty() ? request.section
                                                      : request.sectionSpelling);
        header.push_back(L']');
        const auto& lines = document.Lines();
        const bool openLast = !lines.empty() && lines.back().breakBytes == 0;
        Splice splice{document.Bytes().size(), document.Bytes().size(), {}};
        if (!encodeLines(document, {header, entry}, openLast, splice.bytes)) {
            draft.attempt = Attempt::CannotEncode;
            return draft;
        }
        splices.push_back(std::move(splice));
    } else {
        const std::uint32_t found = document.FindKey(section, request.key, scratch);
        if (found != kNotFound) {
            // The value changes in place; the name, spacing and case of the line stay.
            document.LineText(found, scratch);
            const LineParts parts = ParseLine(scratch);
            std::wstring text;
            if (parts.kind == LineKind::Entry) {
                text.assign(scratch, 0, parts.valueBegin);
                text.append(request.value);
                text.append(scratch, parts.valueEnd, std::wstring::npos);
            } else {
                text.assign(scratch, 0, parts.nameEnd);
                text.push_back(L'=');
                text.append(request.value);
                text.append(scratch, parts.nameEnd, std::wstring::npos);
            }
            if (text == scratch)
                return draft;
            if (!EncodeAppend(document.TextEncoding(), text, draft.lineBytes)) {
                draft.attempt = Attempt::CannotEncode;
                return draft;
            }
            const Line& line = document.Lines()[found];
            draft.line = found;
            splices.push_back({line.begin, line.begin + line.length, draft.lineBytes});
        } else {
            // A new key goes after the last key line of the section's first copy, so that
            // comments and blank lines before the next section stay with that section.
            const std::uint32_t header = document.Sections()[section].copies.front();
            const std::uint32_t end = document.CopyEnd(header);
            std::uint32_t last = header;
            for (std::uint32_t i = header + 1; i < end; ++i) {
                if (isKeyLine(document.Lines()[i].kind))
                    last = i;
            }
            const bool openLast = document.Lines()[last].breakBytes == 0;
            const std::uint64_t at = document.LineEnd(last);
            Splice splice{at, at, {}};
            if (!encodeLines(document, {entry}, openLast, splice.bytes)) {
                draft.attempt = Attempt::CannotEncode;
                return draft;
            }
            splices.push_back(std::move(splice));
        }
    }
    // A UTF-16 file that ends in a stray byte (half a code unit, read as U+FFFD) gets that
    // character in its place before text is added at its end, so that the new text stays
    // aligned and the last line reads as before. Completing the byte to a unit instead would
    // make it some other character: a line break, a bracket or "=" that changes the structure.
    const std::size_t size = document.Bytes().size();
    if (UnitBytes(document.TextEncoding()) == 2 && (size - document.ContentStart()) % 2 == 1 &&
        splices.back().begin == size) {
        std::string replacement;
        EncodeAppend(document.TextEncoding(), std::wstring_view(L"\xFFFD", 1), replacement);
        splices.back().begin = size - 1;
        splices.back().bytes.insert(0, replacement);
    }
    draft.attempt = Attempt::Changed;
    draft.bytes = applySplices(document.Bytes(), splices);
    return draft;
}

Draft deleteLines(const Document& document, const EditRequest& request) {
    Draft draft;
    const std::uint32_t section = document.FindSection(request.section);
    if (section == kNotFound)
        return draft;
    std::wstring scratch;
    std::vector<Splice> splices;
    for (const std::uint32_t header : document.Sections()[section].copies) {
        const std::uint32_t end = document.CopyEnd(header);
        if (request.kind == EditRequest::Kind::DeleteSection) {
            splices.push_back({document.Lines()[header].begin, document.LineEnd(end - 1), {}});
            continue;
        }
        // Every line of the key goes, in every copy of the section, so that the key is
        // really gone afterwards.
        for (std::uint32_t i = header + 1; i < end; ++i) {
            if (!isKeyLine(document.Lines()[i].kind))
                continue;
            if (EqualFolded(document.NameOf(i, scratch), request.key))
                splices.push_back({document.Lines()[i].begin, document.LineEnd(i), {}});
        }
    }
    if (splices.empty())
        return draft;
    draft.attempt = Attempt::Changed;
    draft.bytes = applySplices(document.Bytes(), splices);
    return draft;
}

// The document after a changed draft, or null when the new bytes would read differently in
// the encoding that a reader detects for them (the file must then change encoding).
std::shared_ptr<const Document> finish(const Document& document, Draft& draft,
                                       const os::TextConventions& conventions) {
    const Encoding encoding = document.TextEncoding();
    if (encoding == Encoding::Utf8 || encoding == Encoding::Ansi) {
        const Encoding detected = DetectEncoding(draft.bytes, conventions);
        if (detected != encoding) {
            std::wstring asBefore;
            std::wstring asDetected;
            DecodeAppend(encoding, draft.bytes, asBefore);
            DecodeAppend(detected, draft.bytes, asDetected);
            if (asBefore != asDetected)
                return nullptr;
            return Document::Parse(std::move(draft.bytes), detected, conventions);
        }
    }
    if (draft.line != kNotFound)
        return document.WithLineText(draft.line, draft.lineBytes);
    return Document::Parse(std::move(draft.bytes), encoding, conventions);
}

} // namespace

std::shared_ptr<const Document> ToNewFileEncoding(const Document& document,
                                                  const os::TextConventions& conventions) {
    const Encoding target = conventions.newFileUtf16 ? Encoding::Utf16Le : Encoding::Utf8;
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
                     std::string_view(old.data() + line.begin, line.length + line.breakBytes),
                     text);
        if (!EncodeAppend(target, text, bytes))
            return nullptr;
    }
    return Document::Parse(std::move(bytes), target, conventions);
}

EditResult ApplyEdit(const Document& document, const EditRequest& request,
                     const os::TextConventions& conventions) {
    EditResult result;
    std::shared_ptr<const Document> upgraded;
    const Document* current = &document;
    for (int round = 0; round < 2; ++round) {
        Draft draft = request.kind == EditRequest::Kind::SetValue ? setValue(*current, request)
                                                                  : deleteLines(*current, request);
        if (draft.attempt == Attempt::Unchanged) {
            result.outcome = EditOutcome::Unchanged;
            return result;
        }
        if (draft.attempt == Attempt::Changed) {
            result.document = finish(*current, draft, conventions);
            if (result.document) {
                result.outcome = EditOutcome::Changed;
                return result;
            }
        }
        if (round == 1)
            break;
        upgraded = ToNewFileEncoding(*current, conventions);
        if (!upgraded)
            break;
        current = upgraded.get();
    }
    result.outcome = EditOutcome::Refused;
    result.document.reset();
    return result;
}

} // namespace ini
} // namespace TarvoSDK
