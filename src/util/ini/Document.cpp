#include "util/ini/Document.h"

#include <algorithm>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;

namespace {

bool isKeyOfSection(LineKind kind) {
    return kind == LineKind::Entry || kind == LineKind::Bare || kind == LineKind::Hidden;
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
    const Encoding encoding = DetectEncoding(bytes, conventions);
    return Parse(std::move(bytes), encoding, conventions);
}

std::shared_ptr<const Document> Document::Empty(const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = NewFileEncoding(conventions);
    document->bytes_ = std::string(ByteOrderMark(document->encoding_));
    document->newLine_ = NewFileLineBreak(conventions);
    return document;
}

void Document::build(const os::TextConventions& conventions) {
    LineScanner scanner(bytes_, encoding_);
    // The tables sized once for the file's lines, so that they neither move while they fill
    // nor keep the spare room that doubling leaves.
    const std::size_t estimate = scanner.EstimatedLines();
    lines_.reserve(estimate);
    std::uint32_t current = kNoSection;
    ScannedLine scanned;
    while (scanner.Next(scanned)) {
        Line& line = scanned.line;
        const auto number = static_cast<std::uint32_t>(lines_.size());
        if (line.kind == LineKind::Header) {
            line.hash = scanned.nameHash;
            current = index_.AddHeader(scanned.headerName, scanned.nameHash, number);
            headers_.push_back(number);
            // The nameless section is left out of the list: an empty name would end it.
            if (!scanned.headerName.empty()) {
                sectionList_.append(scanned.headerName);
                sectionList_.push_back(L'\0');
            }
        }
        line.section = current;
        const bool key = current != kNoSection && isKeyOfSection(line.kind);
        if (key)
            line.hash = scanned.nameHash;
        lines_.push_back(line);
        if (key)
            index_.CountKey(current);
    }
    index_.BuildKeys(
        lines_, headers_,
        [this](std::size_t number) {
            return lines_[number].section != kNoSection && isKeyOfSection(lines_[number].kind);
        },
        [this](std::uint32_t line, std::wstring& scratch) { return NameOf(line, scratch); });
    newLine_ = scanner.FirstLineBreak().value_or(NewFileLineBreak(conventions));
}

std::wstring_view Document::part(std::uint32_t number, bool value, std::wstring& scratch) const {
    const Line& line = lines_[number];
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
    if (line.hasPartOffsets && line.nameLength != key.size())
        return false;
    if (line.partsDecodeAlone && AsciiIsBytes(encoding_)) {
        // An ASCII name compares byte by byte, without decoding.
        const char* name = bytes_.data() + line.begin + line.nameBegin;
        std::size_t i = 0;
        for (; i < key.size(); ++i) {
            const auto b = static_cast<unsigned char>(name[i]);
            if (b >= 0x80)
                break;
            if (Fold(static_cast<wchar_t>(b)) != Fold(key[i]))
                return false;
        }
        if (i == key.size())
            return true;
    }
    return EqualFolded(NameOf(number, scratch), key);
}

std::uint32_t Document::FindKey(std::uint32_t section, std::wstring_view key,
                                std::wstring& scratch) const {
    return index_.FindKey(lines_, section, key,
                          [&](std::uint32_t line) { return keyMatches(line, key, scratch); });
}

std::uint32_t Document::BlockEnd(std::uint32_t header) const {
    const auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
    return next == headers_.end() ? static_cast<std::uint32_t>(lines_.size()) : *next;
}

void Document::LineText(std::uint32_t line, std::wstring& out) const {
    out.clear();
    DecodeAppend(encoding_, LineBytes(line), out);
}

std::shared_ptr<const Document> Document::WithLineText(std::uint32_t line,
                                                       std::string_view text) const {
    auto copy = std::make_shared<Document>();
    const Line& old = lines_[line];
    const std::size_t oldLength = LineBytes(line).size();
    copy->encoding_ = encoding_;
    copy->newLine_ = newLine_;
    copy->bytes_.reserve(bytes_.size() - oldLength + text.size());
    copy->bytes_.append(bytes_, 0, old.begin);
    copy->bytes_.append(text);
    copy->bytes_.append(bytes_, old.begin + oldLength, std::string::npos);
    copy->lines_ = lines_;
    copy->index_ = index_;
    copy->headers_ = headers_;
    copy->sectionList_ = sectionList_;
    Line& changed = copy->lines_[line];
    std::wstring decoded;
    DecodeAppend(encoding_, text, decoded);
    ClassifyLine(changed, decoded, text.size(), encoding_);
    const std::uint64_t shift = text.size() - oldLength; // modular arithmetic moves both ways
    for (std::size_t i = line + 1; i < copy->lines_.size(); ++i)
        copy->lines_[i].begin += shift;
    return copy;
}

std::shared_ptr<const Document>
Document::WithLinesReplaced(std::string bytes, const std::vector<ChangedLine>& changed) const {
    auto copy = std::make_shared<Document>();
    copy->encoding_ = encoding_;
    copy->newLine_ = newLine_;
    copy->bytes_ = std::move(bytes);
    copy->lines_ = lines_;
    copy->index_ = index_;
    copy->headers_ = headers_;
    copy->sectionList_ = sectionList_;
    std::uint64_t shift = 0; // modular arithmetic moves both ways
    std::size_t next = 0;
    std::wstring decoded;
    for (std::size_t i = 0; i < copy->lines_.size(); ++i) {
        Line& line = copy->lines_[i];
        line.begin += shift;
        if (next < changed.size() && changed[next].line == i) {
            // A line's text ends where the next line begins, less its break: moving the lines
            // after it by the change of length is all that its new text needs.
            shift += changed[next].length - LineBytes(static_cast<std::uint32_t>(i)).size();
            const std::string_view text =
                std::string_view(copy->bytes_).substr(line.begin, changed[next].length);
            decoded.clear();
            DecodeAppend(encoding_, text, decoded);
            ClassifyLine(line, decoded, text.size(), encoding_);
            ++next;
        }
    }
    return copy;
}

std::size_t Document::Footprint() const {
    return sizeof(Document) + bytes_.capacity() + lines_.capacity() * sizeof(Line) +
           headers_.capacity() * 4 + sectionList_.capacity() * sizeof(wchar_t) + index_.Footprint();
}

} // namespace ini
} // namespace TarvoSDK
