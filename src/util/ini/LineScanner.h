// Stage two of the INI engine: the line scanner. It splits a file's bytes into lines where the
// codec finds their breaks, and classifies each by the syntax of INI lines (rules/LineSyntax.h):
// its kind, where its name and value lie, and for a header its name. A key line or comment of
// ASCII or valid UTF-8 is only classified, and split from its bytes when read; another line
// of plain ASCII, or of UTF-8 whose name is ASCII (a header, a line with NUL), is parsed as its
// bytes, a UTF-16 line without surrogates as its units, any other one decoded first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/LineSyntax.h"
#include "util/ini/Codec.h"

namespace TarvoSDK {
namespace ini {

// One line of a file, as the document keeps it: 24 bytes, since a file holds a great many.
// Its section follows from the headers before it, the hash of its name is kept by the key
// table of its section (NameIndex.h).
struct Line {
    std::uint64_t begin = 0; // byte offset of the line's text (it ends where the next line
                             // begins, less its break: Document::LineBytes)
    // Where the name and the value (as read) lie in the line's decoded text, so that a read
    // decodes only what it needs.
    std::uint16_t nameBegin = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t valueBegin = 0;
    std::uint16_t valueLength = 0;
    // A line split when read (splitWhenRead): the offset of its first '=', its length when it
    // has none.
    std::uint16_t equals = 0;
    std::uint8_t breakBytes = 0; // bytes of the line break after it (0 at the end)
    LineKind kind = LineKind::Blank;
    // The four offsets above are set (false for a line split when read, and for a line too long
    // for them, which is parsed again when it is read). The name's length always counts its
    // characters.
    bool hasPartOffsets = false;
    // The offsets count code units of the file, and a name or value decodes from its own units
    // alone: a line whose every decoded character is one code unit, or a UTF-8 line whose name
    // is ASCII (its offsets count bytes).
    bool partsDecodeAlone = false;
    // A key line or comment whose bytes are ASCII or valid UTF-8 of a byte encoding, without
    // NUL and no longer than kMaxOffsetText: only its kind and `equals` were found by the scan,
    // and its name and value are split from its bytes when asked (NameOfLineBytes,
    // ValueOfLineBytes), so that an open spends nothing on the keys that no one reads.
    bool splitWhenRead = false;
};

// The name and the value (as read; empty for a line without '=') of a line split when read, as
// views of its bytes `bytes` (without its break): what ParseLineText gives for them.
std::string_view NameOfLineBytes(const Line& line, std::string_view bytes);
std::string_view ValueOfLineBytes(const Line& line, std::string_view bytes);
// The value of a key line with '=' split when read, blanks trimmed and quotes kept: the text
// that a write compares with the value it is given.
std::string_view TrimmedValueOfLineBytes(const Line& line, std::string_view bytes);

// The longest decoded text of a line whose parts have offsets.
constexpr std::size_t kMaxOffsetText = 0xFFFF;

// Sets the kind and the part offsets of `line` from its decoded text `text` (of `bytes` bytes)
// in a file of encoding `encoding` (the line is then no longer split when read); returns the
// parts.
LineParts ClassifyLine(Line& line, const std::wstring& text, std::size_t bytes, Encoding encoding);

// Classifies a line of bytes without NUL by its first non-blank byte and whether it holds '='
// (at `equals`, its length when none; '=' is no blank, so that it lies within the trimmed
// text), leaving it unsplit; false for a line that may be a header, which is split now.
inline bool ClassifyUnsplit(std::string_view bytes, std::size_t equals, Line& line) {
    std::size_t first = 0;
    while (first < bytes.size() && IsBlank(bytes[first]))
        ++first;
    if (first == bytes.size()) {
        line.kind = LineKind::Blank;
        line.hasPartOffsets = line.partsDecodeAlone = true;
        return true;
    }
    if (bytes[first] == '[')
        return false;
    const bool semicolon = bytes[first] == ';';
    const bool hasEquals = equals < bytes.size();
    line.kind = hasEquals ? (semicolon ? LineKind::Hidden : LineKind::Entry)
                          : (semicolon ? LineKind::Comment : LineKind::Bare);
    line.equals = static_cast<std::uint16_t>(equals);
    line.splitWhenRead = true;
    return true;
}

class LineScanner {
public:
    // The lines of `bytes` in `encoding`, from the end of its byte order mark on. `bytes` must
    // outlive the scanner.
    LineScanner(std::string_view bytes, Encoding encoding);

    // About how many lines there are: one per line feed and one more, or for a file that breaks
    // its lines with CR alone some 24 bytes a line.
    std::size_t EstimatedLines() const;

    // Appends every line to `lines` (whose room the caller reserved: EstimatedLines), calling
    // `onHeader(number)` after each header line, whose name and its folded hash HeaderName and
    // HeaderHash then give. Each record is written in place, field by field: a record built
    // aside and copied would be read back wider than it was written, which stalls the store.
    // Inline with the caller's loop, so that the scan's state stays in registers: a key line
    // or comment of ASCII or valid UTF-8 takes no call beside its UTF-8 check.
    template <typename OnHeader> void ScanAll(std::vector<Line>& lines, OnHeader onHeader) {
        if (!AsciiIsBytes(encoding_)) {
            while (at_ < bytes_.size())
                if (nextOfUnits(lines.emplace_back()))
                    onHeader(static_cast<std::uint32_t>(lines.size() - 1));
            return;
        }
        const char* p = bytes_.data();
        const std::size_t n = bytes_.size();
        for (std::size_t at = at_; at < n;) {
            const LineScan found = byteSearch_.Next(at);
            lines.push_back(Line()); // NOLINT(modernize-use-emplace): inlined, emplace_back was not
            Line& line = lines.back();
            line.begin = at;
            // A break is CR LF, CR or LF; the first one met is the file's.
            std::size_t breakBytes = 0;
            if (found.end < n) {
                breakBytes =
                    p[found.end] == '\r' && found.end + 1 < n && p[found.end + 1] == '\n' ? 2 : 1;
                if (!firstBreak_)
                    firstBreak_ = ByteLineExtent(bytes_, found).lineBreak;
            }
            line.breakBytes = static_cast<std::uint8_t>(breakBytes);
            const std::string_view text(p + at, found.end - at);
            const bool asBytes =
                found.high == found.end || readsAsBytes(text.substr(found.high - at));
            // Most lines are key lines of ASCII or valid UTF-8: classified here, and split when
            // read.
            const bool unsplit = asBytes && found.nul == found.end &&
                                 text.size() <= kMaxOffsetText &&
                                 ClassifyUnsplit(text, found.equals - at, line);
            if (!unsplit) {
                at_ = at;
                if (nextOfBytesSplit(ByteLineExtent(bytes_, found), asBytes, line))
                    onHeader(static_cast<std::uint32_t>(lines.size() - 1));
            }
            at = found.end + breakBytes;
        }
        at_ = n;
    }

    // The name of the header that ScanAll found last, valid until its next line, and the
    // folded hash of that name.
    std::wstring_view HeaderName() const { return name_; }
    std::uint32_t HeaderHash() const { return headerHash_; }

    // The break of the first line that has one; nullopt while none was met.
    std::optional<LineBreak> FirstLineBreak() const { return firstBreak_; }

    // What the lines so far showed of their UTF-8, in a scan in Utf8 or Utf8Bom: each line
    // that holds a byte >= 0x80 is checked from that byte on, once, as it is parsed.
    const Utf8Census& Census() const { return census_; }

private:
    // Starts the record of the line at the scan's place, of extent `extent`.
    void startLine(const LineExtent& extent, Line& line) {
        if (extent.breakBytes > 0 && !firstBreak_)
            firstBreak_ = extent.lineBreak;
        line.begin = at_;
        line.breakBytes = static_cast<std::uint8_t>(extent.breakBytes);
    }
    // The line at the scan's place in a 16-bit encoding; true for a header.
    bool nextOfUnits(Line& line);
    // The line of `extent` in a byte encoding that is no key line or comment of ASCII or
    // valid UTF-8 (`asBytes`: it reads as its bytes); true for a header.
    bool nextOfBytesSplit(const LineExtent& extent, bool asBytes, Line& line);
    // Parses a line that the fast paths do not take as its decoded text.
    void parseDecoded(std::string_view bytes, Line& line);
    // True when a line of an encoding in which ASCII is bytes that is not plain ASCII parses
    // as its bytes: valid UTF-8 in a UTF-8 file. `fromHigh` is the line from its first byte
    // beyond ASCII on (a valid UTF-8 sequence holds no ASCII byte, so the line is valid when
    // those bytes are). Notes what the line shows in the census.
    bool readsAsBytes(std::string_view fromHigh);
    // Parses a header or a line with NUL, of plain ASCII or valid UTF-8, as its bytes (ScanAll
    // classifies the other lines); false for one too long for the offsets of its parts, or one
    // whose name holds a byte beyond ASCII and must be decoded first.
    bool parseBytes(std::string_view bytes, const LineExtent& extent, Line& line);
    // Parses a UTF-16 line whose every unit is a character as its units; false for one too
    // long for the offsets of its parts.
    bool parseUnits(std::string_view bytes, const LineExtent& extent, Line& line);

    std::string_view bytes_;
    Encoding encoding_;
    std::size_t at_;
    ByteLineSearch byteSearch_; // the lines of a byte encoding
    std::optional<LineBreak> firstBreak_;
    Utf8Census census_;
    std::wstring text_;            // a decoded line
    std::vector<char16_t> units_;  // the units of a UTF-16 line
    std::wstring name_;            // the name of the last header
    std::uint32_t headerHash_ = 0; // its folded hash
};

} // namespace ini
} // namespace TarvoSDK
