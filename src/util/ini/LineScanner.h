// Stage two of the INI engine: the line scanner. It splits a file's bytes into lines where the
// codec finds their breaks, and classifies each by the syntax of INI lines (rules/LineSyntax.h):
// its kind, where its name and value lie, and the folded hash of its name. A line of plain
// ASCII is parsed as its bytes, any other one decoded first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/LineSyntax.h"
#include "util/ini/Codec.h"

namespace TarvoSDK {
namespace ini {

constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;

// One line of a file, as the document keeps it.
struct Line {
    std::uint64_t begin = 0;            // byte offset of the line's text
    std::uint64_t length = 0;           // bytes of text, without the line break
    std::uint32_t hash = 0;             // folded name hash (headers and key lines of a section)
    std::uint32_t section = kNoSection; // logical section; kNoSection before the first header
    // Where the name and the value (as read) lie in the line's decoded text, so that a read
    // decodes only what it needs.
    std::uint32_t nameBegin = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t valueBegin = 0;
    std::uint32_t valueLength = 0;
    std::uint8_t breakBytes = 0; // bytes of the line break after it (0 at the end)
    LineKind kind = LineKind::Blank;
    // The four offsets above are set (false only for a line too long for them).
    bool hasPartOffsets = false;
    // Each decoded character of the line is one code unit of the file, so the offsets count
    // units of the bytes as well and a name or value decodes from its own bytes alone.
    bool partsDecodeAlone = false;
};

// A line as the scanner gives it: the line, the folded hash of its name (headers and lines of
// a key; 0 for others) and, for a header, the name itself.
struct ScannedLine {
    Line line;
    std::uint32_t nameHash = 0;
    std::wstring_view headerName; // valid until the scanner's next line
};

// Sets the kind and the part offsets of `line` from its decoded text `text` in a file of
// encoding `encoding`; returns the parts.
LineParts ClassifyLine(Line& line, const std::wstring& text, Encoding encoding);

class LineScanner {
public:
    // The lines of `bytes` in `encoding`, from the end of its byte order mark on. `bytes` must
    // outlive the scanner.
    LineScanner(std::string_view bytes, Encoding encoding);

    // About how many lines there are: one per line feed and one more, or for a file that breaks
    // its lines with CR alone some 24 bytes a line.
    std::size_t EstimatedLines() const;

    // The next line; false after the last.
    bool Next(ScannedLine& scanned);

    // The break of the first line that has one; nullopt while none was met.
    std::optional<LineBreak> FirstLineBreak() const { return firstBreak_; }

private:
    std::string_view bytes_;
    Encoding encoding_;
    std::size_t at_;
    std::optional<LineBreak> firstBreak_;
    std::wstring text_; // a decoded line
    std::wstring name_; // the name of the last header
};

} // namespace ini
} // namespace TarvoSDK
