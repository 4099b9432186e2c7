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

// Compares a name of ASCII bytes with `key`, case folded; nullopt when `name` holds a byte
// beyond ASCII before a difference shows, so that it must be compared as text.
std::optional<bool> asciiNameMatches(std::string_view name, std::wstring_view key) {
    for (std::size_t i = 0; i < name.size() && i < key.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x80)
            return std::nullopt;
        // Names are mostly asked as they are written: folded only where they differ.
        if (static_cast<wchar_t>(b) != key[i] && Fold(static_cast<wchar_t>(b)) != Fold(key[i]))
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

std::shared_ptr<const Document>
Document::Parse(std::string bytes, const os::TextConventions& conventions, DocumentStorage room) {
    // A file without a byte order mark is read as Utf8, and its lines tell in that one pass
    // which encoding it has. Where that is Ansi, every line is plain ASCII or not UTF-8, and
    // such a line reads in a Utf8 file as it reads in an Ansi one: the lines stand as read.
    const std::optional<Encoding> marked = MarkedEncoding(bytes);
    auto document = std::make_shared<Document>();
    document->encoding_ = marked.value_or(Encoding::Utf8);
    document->bytes_ = std::move(bytes);
    const Utf8Census census = document->build(conventions, std::move(room));
    if (!marked)
        document->encoding_ = EncodingOfUnmarked(census, conventions);
    return document;
}

DocumentStorage Document::TakeStorage(std::shared_ptr<const Document> sole) {
    // Every document is made as a Document and shared as const; with no other reference left,
    // nothing reads what is taken from it here, and the rest of it is freed before the return.
    auto& owned = const_cast<Document&>(*sole); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    DocumentStorage storage;
    storage.lines = std::move(owned.lines_);
    storage.sections = owned.index_.TakeSections();
    storage.headers = std::move(owned.headers_);
    storage.sectionList = std::move(owned.sectionList_);
    storage.lines.clear();
    storage.headers.clear();
    storage.sectionList.clear();
    sole.reset();
    return storage;
}

std::shared_ptr<const Document> Document::Empty(const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = NewFileEncoding(conventions);
    document->bytes_ = std::string(ByteOrderMark(document->encoding_));
    document->newLine_ = NewFileLineBreak(conventions);
    return document;
}

namespace {

// Room of a reused block that is not much more than `used` needs is kept; more is given back.
template <typename Storage> void fitRoom(Storage& reused, std::size_t used) {
    if (reused.capacity() - used > used / 8 + 16)
        Storage(reused).swap(reused);
}

} // namespace

Utf8Census Document::build(const os::TextConventions& conventions, DocumentStorage room) {
    LineScanner scanner(bytes_, encoding_);
    // The table sized once for the file's lines, so that it neither moves while it fills nor
    // keeps the spare room that doubling leaves. A table given in `room` is used when it is
    // enough and not much more.
    const std::size_t estimated = scanner.EstimatedLines();
    if (room.lines.capacity() >= estimated && room.lines.capacity() - estimated <= estimated / 8)
        lines_ = std::move(room.lines);
    room.lines = std::vector<Line>();
    lines_.reserve(estimated);
    index_.ReuseSections(std::move(room.sections));
    const bool reused = room.headers.capacity() > 0;
    headers_ = std::move(room.headers);
    sectionList_ = std::move(room.sectionList);
    scanner.ScanAll(lines_, [&](std::uint32_t number) {
        const std::wstring_view name = scanner.HeaderName();
        index_.AddHeader(name, scanner.HeaderHash(), number);
        headers_.push_back(number);
        // The nameless section is left out of the list: an empty name would end it.
        if (!name.empty()) {
            sectionList_.append(name);
            sectionList_.push_back(L'\0');
        }
    });
    index_.Seal();
    if (reused) {
        fitRoom(headers_, headers_.size());
        fitRoom(sectionList_, sectionList_.size());
    }
    newLine_ = scanner.FirstLineBreak().value_or(NewFileLineBreak(conventions));
    return scanner.Census();
}

std::uint32_t Document::nameHash(std::uint32_t number, std::wstring& scratch) const {
    const Line& line = lines_[number];
    if (line.splitWhenRead) {
        const std::string_view name = NameOfLineBytes(line, LineBytes(number));
        if (IsAsciiBytes(name))
            return text::FoldedHashOf<char>(name);
    } else if (line.hasPartOffsets && line.partsDecodeAlone && AsciiIsBytes(encoding_)) {
        const std::string_view name(bytes_.data() + line.begin + line.nameBegin, line.nameLength);
        if (IsAsciiBytes(name))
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
    table.slots.resize(KeyTable::SizeFor(keys));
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

std::optional<Document::PartUnits> Document::units(std::uint32_t number, bool value) const {
    const Line& line = lines_[number];
    if (line.splitWhenRead) {
        const std::string_view bytes = LineBytes(number);
        const std::string_view wanted =
            value ? ValueOfLineBytes(line, bytes) : NameOfLineBytes(line, bytes);
        return PartUnits{
            bytes, wanted.empty() ? 0 : static_cast<std::size_t>(wanted.data() - bytes.data()),
            wanted.size()};
    }
    if (line.hasPartOffsets && line.partsDecodeAlone)
        return PartUnits{LineBytes(number), value ? line.valueBegin : line.nameBegin,
                         value ? line.valueLength : line.nameLength};
    return std::nullopt;
}

std::wstring_view Document::part(std::uint32_t number, bool value, std::wstring& scratch) const {
    if (const std::optional<PartUnits> span = units(number, value)) {
        DecodeUnits(encoding_, span->line, span->first, span->count, scratch);
        return scratch;
    }
    const Line& line = lines_[number];
    LineText(number, scratch);
    if (!line.hasPartOffsets) {
        const LineParts parts = ParseLine(scratch);
        return value ? parts.value : parts.name;
    }
    const std::uint32_t begin = value ? line.valueBegin : line.nameBegin;
    const std::uint32_t length = value ? line.valueLength : line.nameLength;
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
    const auto matches = [&](std::uint32_t line) { return keyMatches(line, key, scratch); };
    const auto scan = [&]() -> std::uint32_t {
        for (const std::uint32_t header : index_.Sections()[section].headerLines) {
            const std::uint32_t end = BlockEnd(header);
            for (std::uint32_t number = header + 1; number < end; ++number)
                if (isKeyOfSection(lines_[number].kind) && matches(number))
                    return number;
        }
        return kNotFound;
    };
    return index_.FindKey(
        section, key, matches, [&] { return keyTableOf(section); }, scan);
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
        if (!change.record) {
            const std::string_view text =
                std::string_view(copy->bytes_).substr(line.begin, change.length);
            decoded.clear();
            DecodeAppend(encoding_, text, decoded);
            ClassifyLine(line, decoded, text.size(), encoding_);
        }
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
