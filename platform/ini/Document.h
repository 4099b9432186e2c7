// A parsed INI file: its exact bytes, a table of its lines, and hash indexes of its sections
// and keys. Immutable once built, so that threads share it without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/Encoding.h"
#include "platform/ini/LineSyntax.h"
#include "platform/os/CodePage.h"

namespace TarvoSDK {
namespace ini {

constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;
constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

struct Line {
    std::uint64_t begin = 0;  // byte offset of the line's text
    std::uint64_t length = 0; // bytes of text, without the line break
    std::uint32_t hash = 0;   // folded name hash (headers and key lines)
    std::uint32_t section = kNoSection; // logical section; kNoSection before the first header
    std::uint8_t breakBytes = 0;        // bytes of the line break after it (0 at the end)
    LineKind kind = LineKind::Blank;
};

// All headers of one name (in any case) form one logical section.
struct Section {
    std::wstring folded;               // the folded name
    std::uint32_t hash = 0;            // FoldedHash of the name
    std::vector<std::uint32_t> copies; // its header lines, in file order
};

class Document {
public:
    // Parses `bytes` in `encoding`.
    static std::shared_ptr<const Document> Parse(std::string bytes, Encoding encoding,
                                                 const os::TextConventions& conventions);
    // Parses `bytes`, detecting the encoding.
    static std::shared_ptr<const Document> Parse(std::string bytes,
                                                 const os::TextConventions& conventions);
    // A file that does not exist yet, in the platform's new-file encoding.
    static std::shared_ptr<const Document> Empty(const os::TextConventions& conventions);

    const std::string& Bytes() const { return bytes_; }
    Encoding TextEncoding() const { return encoding_; }
    // The line break of new lines: the file's first one, else the platform's.
    LineBreak NewLineBreak() const { return newLine_; }
    std::size_t ContentStart() const { return ByteOrderMark(encoding_).size(); }

    const std::vector<Line>& Lines() const { return lines_; }
    const std::vector<Section>& Sections() const { return sections_; }
    // Header lines of the whole file, in order.
    const std::vector<std::uint32_t>& Headers() const { return headers_; }

    // The logical section of a name (compared folded); kNotFound when absent.
    std::uint32_t FindSection(std::wstring_view name) const;
    // The first line of `section` (any copy) whose key is `key`: Entry, Bare or Hidden. When
    // found, `scratch` holds that line's text.
    std::uint32_t FindKey(std::uint32_t section, std::wstring_view key,
                          std::wstring& scratch) const;
    // The line after the last line of the copy that starts at header line `header`.
    std::uint32_t CopyEnd(std::uint32_t header) const;

    // The text of a line (appended to `out` after clearing it).
    void LineText(std::uint32_t line, std::wstring& out) const;
    std::uint64_t LineEnd(std::uint32_t line) const {
        return lines_[line].begin + lines_[line].length + lines_[line].breakBytes;
    }

    // A copy in which line `line` has the text bytes `text` and the kind Entry; the line's
    // name, section and break stay. Indexes are kept, so this costs one pass over the lines.
    std::shared_ptr<const Document> WithLineText(std::uint32_t line, std::string_view text) const;

    // Bytes of the document's memory, for the cache's bound.
    std::size_t Footprint() const;

private:
    void index(const os::TextConventions& conventions);
    std::uint32_t addSection(std::wstring_view name, std::uint32_t hash);
    void addKey(std::uint32_t line, std::wstring_view name, std::wstring& scratch);
    bool keyMatches(std::uint32_t line, std::wstring_view key, std::wstring& scratch) const;

    std::string bytes_;
    Encoding encoding_ = Encoding::Utf8;
    LineBreak newLine_ = LineBreak::Lf;
    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::vector<std::uint32_t> headers_;
    // Open-addressing tables of index + 1 (0: free).
    std::vector<std::uint32_t> sectionSlots_;
    std::vector<std::uint32_t> keySlots_;
    std::size_t keyCount_ = 0;
};

} // namespace ini
} // namespace TarvoSDK
