// A parsed INI file: its exact bytes, a table of its lines, and hash indexes of its sections
// and keys. Immutable once built, so that threads share it without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "rules/LineSyntax.h"
#include "util/ini/Codec.h"

namespace TarvoSDK {
namespace ini {

constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;
constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

struct Line {
    std::uint64_t begin = 0;  // byte offset of the line's text
    std::uint64_t length = 0; // bytes of text, without the line break
    std::uint32_t hash = 0;   // folded name hash (headers and key lines)
    std::uint32_t section = kNoSection; // logical section; kNoSection before the first header
    // Where the name and the value (as read) lie in the line's decoded text, so that a read
    // decodes only what it needs.
    std::uint32_t nameBegin = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t valueBegin = 0;
    std::uint32_t valueLength = 0;
    std::uint8_t breakBytes = 0; // bytes of the line break after it (0 at the end)
    LineKind kind = LineKind::Blank;
    bool spans = false;  // the four offsets above are set (the line is not huge)
    bool direct = false; // each decoded unit is one code unit of the file: spans decode alone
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
    // The first line of `section` (any copy) whose key is `key`: Entry, Bare or Hidden.
    std::uint32_t FindKey(std::uint32_t section, std::wstring_view key,
                          std::wstring& scratch) const;
    // The name of a header or key line, and the value of a key line as read (trimmed,
    // unquoted). The views point into `scratch` or stay valid while it is unchanged.
    std::wstring_view NameOf(std::uint32_t line, std::wstring& scratch) const;
    std::wstring_view ValueOf(std::uint32_t line, std::wstring& scratch) const;
    // The names of all sections as a name list (see NameList.h), built with the document.
    const std::wstring& SectionList() const { return sectionList_; }
    // The line after the last line of the copy that starts at header line `header`.
    std::uint32_t CopyEnd(std::uint32_t header) const;

    // The text of a line (appended to `out` after clearing it).
    void LineText(std::uint32_t line, std::wstring& out) const;
    std::uint64_t LineEnd(std::uint32_t line) const {
        return lines_[line].begin + lines_[line].length + lines_[line].breakBytes;
    }

    // A copy in which line `line` has the text bytes `text` (an Entry line of the same name);
    // its section and break stay. Indexes are kept, so this costs one pass over the lines.
    std::shared_ptr<const Document> WithLineText(std::uint32_t line, std::string_view text) const;

    // Bytes of the document's memory, for the cache's bound.
    std::size_t Footprint() const;

private:
    void index(const os::TextConventions& conventions);
    // Sets the kind and the spans of `line` from its decoded text.
    LineParts describe(Line& line, const std::wstring& text) const;
    std::uint32_t addSection(std::wstring_view name, std::uint32_t hash);
    void addKey(std::uint32_t line, std::wstring& scratch, std::wstring& other);
    bool keyMatches(std::uint32_t number, std::wstring_view key, std::wstring& scratch) const;
    std::wstring_view span(std::uint32_t number, bool value, std::wstring& scratch) const;

    std::string bytes_;
    Encoding encoding_ = Encoding::Utf8;
    LineBreak newLine_ = LineBreak::Lf;
    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::vector<std::uint32_t> headers_;
    std::wstring sectionList_;
    // Open-addressing tables of index + 1 (0: free).
    std::vector<std::uint32_t> sectionSlots_;
    std::vector<std::uint32_t> keySlots_;
    std::size_t keyCount_ = 0;
};

} // namespace ini
} // namespace TarvoSDK
