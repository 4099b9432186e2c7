// Stage four of the INI engine: the document, a parsed INI file. Its exact bytes in their
// encoding (Codec.h), the table of its lines (LineScanner.h) and the index of its names
// (NameIndex.h). Immutable once built, so that threads share it without locks (the key table of
// a section, made at its first lookup, is published atomically); an edit makes a new one
// (Edits.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "util/ini/Codec.h"
#include "util/ini/LineScanner.h"
#include "util/ini/NameIndex.h"

namespace TarvoSDK {
namespace ini {

// The storage of a document that no one reads any more, emptied: its line table, the names and
// header lists of its sections, its header list and its section list. The parse of its file's
// next content fills it in place of new blocks (a line table is a block that the heap may map
// afresh, to be faulted in page by page; the sections are thousands of small ones).
struct DocumentStorage {
    std::vector<Line> lines;
    std::vector<Section> sections;
    std::vector<std::uint32_t> headers;
    std::wstring sectionList;
};

class Document {
public:
    // Parses `bytes` in `encoding`.
    static std::shared_ptr<const Document> Parse(std::string bytes, Encoding encoding,
                                                 const os::TextConventions& conventions);
    // Parses `bytes`, detecting the encoding, into `room` (see TakeStorage) where it fits: what
    // the document keeps stays about the size of its own content.
    static std::shared_ptr<const Document>
    Parse(std::string bytes, const os::TextConventions& conventions, DocumentStorage room = {});
    // The storage of `sole`, for the parse of its file's next content. The caller holds the
    // only reference to `sole` and has ordered itself after every earlier holder (see
    // DocumentCache::TakeStorage).
    static DocumentStorage TakeStorage(std::shared_ptr<const Document> sole);
    // A file that does not exist yet, in the platform's new-file encoding.
    static std::shared_ptr<const Document> Empty(const os::TextConventions& conventions);

    const std::string& Bytes() const { return bytes_; }
    Encoding TextEncoding() const { return encoding_; }
    // The line break of new lines: the file's first one, else the platform's.
    LineBreak NewLineBreak() const { return newLine_; }
    std::size_t ContentStart() const { return ByteOrderMark(encoding_).size(); }

    const std::vector<Line>& Lines() const { return lines_; }
    const std::vector<Section>& Sections() const { return index_.Sections(); }
    // Header lines of the whole file, in order.
    const std::vector<std::uint32_t>& Headers() const { return headers_; }

    // The logical section of a name (compared folded); kNotFound when absent.
    std::uint32_t FindSection(std::wstring_view name) const { return index_.FindSection(name); }
    // The first line of `section` (in any of its blocks) whose key is `key`: Entry, Bare or
    // Hidden.
    std::uint32_t FindKey(std::uint32_t section, std::wstring_view key,
                          std::wstring& scratch) const;
    // The name of a header or key line, and the value of a key line as read (trimmed,
    // unquoted). The views point into `scratch` or stay valid while it is unchanged.
    std::wstring_view NameOf(std::uint32_t line, std::wstring& scratch) const;
    std::wstring_view ValueOf(std::uint32_t line, std::wstring& scratch) const;
    // Where a part (name or value) lies in the bytes of its line, when it decodes from its own
    // code units (DecodeUnits): `count` units from unit `first` of `line`.
    struct PartUnits {
        std::string_view line;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    // The units of a key line's value as read; empty where the line must be decoded whole.
    std::optional<PartUnits> ValueUnits(std::uint32_t line) const { return units(line, true); }
    // The names of all sections as a name list (see NameList.h), built with the document.
    const std::wstring& SectionList() const { return sectionList_; }
    // The line after the last line of the block that starts at header line `header`.
    std::uint32_t BlockEnd(std::uint32_t header) const;

    // The text of a line (appended to `out` after clearing it).
    void LineText(std::uint32_t line, std::wstring& out) const;
    // The end of a line's break: where the next line begins.
    std::uint64_t LineEnd(std::uint32_t line) const {
        return line + 1 < lines_.size() ? lines_[line + 1].begin : bytes_.size();
    }
    // The bytes of a line's text, without its break.
    std::string_view LineBytes(std::uint32_t line) const {
        const Line& l = lines_[line];
        return std::string_view(bytes_.data() + l.begin, LineEnd(line) - l.breakBytes - l.begin);
    }

    // A copy in which lines have new text: `bytes` is this document's bytes with the text of
    // each line of `changed` (ascending line numbers, each an Entry line of the same name)
    // replaced by text of the given length; sections and breaks stay. Indexes are kept, so
    // this costs one pass over the lines.
    struct ChangedLine {
        std::uint32_t line;
        std::uint64_t length;
        // The new line's record, when the edit made it (its `begin` that of the old line);
        // otherwise the new text is decoded and classified.
        std::optional<Line> record = std::nullopt;
    };
    std::shared_ptr<const Document>
    WithLinesReplaced(std::string bytes, const std::vector<ChangedLine>& changed) const;

    // Bytes of the document's memory, for the cache's bound.
    std::size_t Footprint() const;

private:
    // Builds the lines and the index from the bytes, in `room` where it fits; returns what the
    // lines showed of their UTF-8 (LineScanner::Census).
    Utf8Census build(const os::TextConventions& conventions, DocumentStorage room = {});
    // The key table of `section`, made at its first lookup.
    KeyTable keyTableOf(std::uint32_t section) const;
    // The folded hash of a key line's name.
    std::uint32_t nameHash(std::uint32_t number, std::wstring& scratch) const;
    // The units of the name (or the value) of a line as read, where they decode alone.
    std::optional<PartUnits> units(std::uint32_t number, bool value) const;
    // The name (or the value) of a line as read.
    std::wstring_view part(std::uint32_t number, bool value, std::wstring& scratch) const;
    bool keyMatches(std::uint32_t number, std::wstring_view key, std::wstring& scratch) const;

    std::string bytes_;
    Encoding encoding_ = Encoding::Utf8;
    LineBreak newLine_ = LineBreak::Lf;
    std::vector<Line> lines_;
    NameIndex index_;
    std::vector<std::uint32_t> headers_;
    std::wstring sectionList_;
};

} // namespace ini
} // namespace TarvoSDK
