#include "util/ini/Document.h"

#include <algorithm>
#include <optional>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;

namespace {

bool isKeyOfSection(LineKind kind) {
    return kind == LineKind::Entry || kind == LineKind::Bare || kind == LineKind::Hidden;
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Compares a name of ASCII bytes with `key`, case folded; nullopt when `name` holds a byte
// beyond ASCII before a difference shows, so that it must be compared as text.
std::optional<bool> asciiNameMatches(std::string_view name, std::wstring_view key) {
    for (std::size_t i = 0; i < name.size() && i < key.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x80)
            return std::nullopt;
        if (Fold(static_cast<wchar_t>(b)) != Fold(key[i]))
            return false;
    }
    // The bytes compared were the characters of both; any byte more is one character more.
    return name.size() == key.size();
}

} // namespace

std::shared_ptr<const Document> Document::Parse(std::string bytes, Encoding encoding,
                                                const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = encoding;
    document->bytes_ = std::move(bytes);
    document->build(conventions);
    return document;
}

std::shared_ptr<const Document> Document::Parse(std::string bytes,
                                                const os::TextConventions& conventions) {
    // A file without a byte order mark is read as Utf8, and its lines tell in that one pass
    // which encoding it has. Where that is Ansi, every line is plain ASCII or not UTF-8, and
    // such a line reads in a Utf8 file as it reads in an Ansi one: the lines stand as read.
    const std::optional<Encoding> marked = MarkedEncoding(bytes);
    auto document = std::make_shared<Document>();
    document->encoding_ = marked.value_or(Encoding::Utf8);
    document->bytes_ = std::move(bytes);
    const Utf8Census census = document->build(conventions);
    if (!marked)
        document->encoding_ = EncodingOfUnmarked(census, conventions);
    return document;
}

std::shared_ptr<const Document> Document::Empty(const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = NewFileEncoding(conventions);
    document->bytes_ = std::string(ByteOrderMark(document->encoding_));
    document->newLine_ = NewFileLineBreak(conventions);
    return document;
}

Utf8Census Document::build(const os::TextConventions& conventions) {
    LineScanner scanner(bytes_, encoding_);
    // The table sized once for the file's lines, so that it neither moves while it fills nor
    // keeps the spare room that doubling leaves.
    lines_.reserve(scanner.EstimatedLines());
    ScannedLine scanned;
    while (scanner.Next(scanned)) {
        const auto number = static_cast<std::uint32_t>(lines_.size());
        if (scanned.line.kind == LineKind::Header) {
            index_.AddHeader(scanned.headerName, scanned.headerHash, number);
            headers_.push_back(number);
            // The nameless section is left out of the list: an empty name would end it.
            if (!scanned.headerName.empty()) {
                sectionList_.append(scanned.headerName);
                sectionList_.push_back(L'\0');
            }
        }
        lines_.push_back(scanned.line);
    }
    index_.Seal();
    newLine_ = scanner.FirstLineBreak().value_or(NewFileLineBreak(conventions));
    return scanner.Census();
}

std::uint32_t Document::nameHash(std::uint32_t number, std::wstring& scratch) const {
    const Line& line = lines_[number];
    if (line.splitWhenRead) {
        const std::string_view name = NameOfLineBytes(line, LineBytes(number));
        if (isAscii(name))
            return text::FoldedHashOf<char>(name);
    } else if (line.hasPartOffsets && line.partsDecodeAlone && AsciiIsBytes(encoding_)) {
        const std::string_view name(bytes_.data() + line.begin + line.nameBegin, line.nameLength);
        if (isAscii(name))
            return text::FoldedHashOf<char>(name);
    }
    return text::FoldedHash(NameOf(number, scratch));
}

KeyTable Document::keyTableOf(std::uint32_t section) const {
    const std::vector<std::uint32_t>& headers = index_.Sections()[section].headerLines;
    std::size_t keys = 0;
    for (const std::uint32_t header : headers) {
        const std::uint32_t end = BlockEnd(header);
        for (std::uint32_t number = header + 1; number < end; ++number)
            keys += isKeyOfSection(lines_[number].kind) ? 1 : 0;
    }
    KeyTable table;
    if (keys == 0)
        return table;
    std::size_t size = 2;
    while (size < 2 * keys)
        size *= 2;
    table.slots.resize(size);
    std::wstring scratch;
    std::wstring other;
    // Block by block in file order, so that the first line of a name comes first.
    for (const std::uint32_t header : headers) {
        const std::uint32_t end = BlockEnd(header);
        for (std::uint32_t number = header + 1; number < end; ++number) {
            if (!isKeyOfSection(lines_[number].kind))
                continue;
            table.Add(number, nameHash(number, scratch), [&](std::uint32_t first) {
                return EqualFolded(NameOf(first, other), NameOf(number, scratch));
            });
        }
    }
    return table;
}

std::wstring_view Document::part(std::uint32_t number, bool value, std::wstring& scratch) const {
    const Line& line = lines_[number];
    if (line.splitWhenRead) {
        const std::string_view bytes = LineBytes(number);
        const std::string_view wanted =
            value ? ValueOfLineBytes(line, bytes) : NameOfLineBytes(line, bytes);
        DecodeUnits(encoding_, bytes, wanted.empty() ? 0 : wanted.data() - bytes.data(),
                    wanted.size(), scratch);
        return scratch;
    }
    if (!line.hasPartOffsets) {
        LineText(number, scratch);
        const LineParts parts = ParseLine(scratch);
        return value ? parts.value : parts.name;
    }
    const std::uint32_t begin = value ? line.valueBegin : line.nameBegin;
    const std::uint32_t length = value ? line.valueLength : line.nameLength;
    if (line.partsDecodeAlone) {
        DecodeUnits(encoding_, LineBytes(number), begin, length, scratch);
        return scratch;
    }
    LineText(number, scratch);
    return std::wstring_view(scratch).substr(begin, length);
}

std::wstring_view Document::NameOf(std::uint32_t line, std::wstring& scratch) const {
    return part(line, false, scratch);
}

std::wstring_view Document::ValueOf(std::uint32_t line, std::wstring& scratch) const {
    return part(line, true, scratch);
}

bool Document::keyMatches(std::uint32_t number, std::wstring_view key,
                          std::wstring& scratch) const {
    const Line& line = lines_[number];
    std::optional<bool> matches;
    if (line.splitWhenRead) {
        matches = asciiNameMatches(NameOfLineBytes(line, LineBytes(number)), key);
    } else if (line.hasPartOffsets && line.nameLength != key.size()) {
        return false;
    } else if (line.hasPartOffsets && line.partsDecodeAlone && AsciiIsBytes(encoding_)) {
        // An ASCII name compares byte by byte, without decoding.
        matches = asciiNameMatches(
            std::string_view(bytes_.data() + line.begin + line.nameBegin, line.nameLength), key);
    }
    return matches ? *matches : EqualFolded(NameOf(number, scratch), key);
}

std::uint32_t Document::FindKey(std::uint32_t section, std::wstring_view key,
                                std::wstring& scratch) const {
    return index_.FindKey(
        section, key, [&](std::uint32_t line) { return keyMatches(line, key, scratch); },
        [&] { return keyTableOf(section); });
}

std::uint32_t Document::BlockEnd(std::uint32_t header) const {
    const auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
    return next == headers_.end() ? static_cast<std::uint32_t>(lines_.size()) : *next;
}

void Document::LineText(std::uint32_t line, std::wstring& out) const {
    out.clear();
    DecodeAppend(encoding_, LineBytes(line), out);
}

std::shared_ptr<const Document>
Document::WithLinesReplaced(std::string bytes, const std::vector<ChangedLine>& changed) const {
    auto copy = std::make_shared<Document>();
    copy->encoding_ = encoding_;
    copy->newLine_ = newLine_;
    copy->bytes_ = std::move(bytes);
    copy->index_ = index_;
    copy->headers_ = headers_;
    copy->sectionList_ = sectionList_;
    // The records are copied in one pass: runs of unchanged lines in pieces that stay in the
    // cache while the lines after a change of length move by it.
    constexpr std::size_t kPiece = 2048;
    std::vector<Line>& lines = copy->lines_;
    lines.reserve(lines_.size());
    std::uint64_t shift = 0; // modular arithmetic moves both ways
    const auto copyRun = [&](std::size_t from, std::size_t to) {
        for (std::size_t piece = from; piece < to; piece += kPiece) {
            const std::size_t first = lines.size();
            lines.insert(lines.end(), lines_.begin() + static_cast<std::ptrdiff_t>(piece),
                         lines_.begin() +
                             static_cast<std::ptrdiff_t>(std::min(to, piece + kPiece)));
            if (shift != 0)
                for (std::size_t i = first; i < lines.size(); ++i)
                    lines[i].begin += shift;
        }
    };
    std::size_t from = 0;
    std::wstring decoded;
    for (const ChangedLine& change : changed) {
        copyRun(from, change.line);
        Line line = change.record ? *change.record : lines_[change.line];
        line.begin += shift;
        // A line's text ends where the next line begins, less its break: moving the lines
        // after it by the change of length is all that its new text needs.
        shift += change.length - LineBytes(change.line).size();
        if (change.record) {
            lines.push_back(line);
            from = change.line + 1;
            continue;
        }
        const std::string_view text =
            std::string_view(copy->bytes_).substr(line.begin, change.length);
        decoded.clear();
        DecodeAppend(encoding_, text, decoded);
        ClassifyLine(line, decoded, text.size(), encoding_);
        lines.push_back(line);
        from = change.line + 1;
    }
    copyRun(from, lines_.size());
    return copy;
}

std::size_t Document::Footprint() const {
    return sizeof(Document) + bytes_.capacity() + lines_.capacity() * sizeof(Line) +
           headers_.capacity() * 4 + sectionList_.capacity() * sizeof(wchar_t) + index_.Footprint();
}

} // namespace ini
} // namespace TarvoSDK
