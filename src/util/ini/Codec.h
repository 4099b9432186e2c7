// Stage one of the INI engine: the codec, everything that depends on how an INI file stores its
// text as bytes. Its code units (width and byte order), byte order marks, the detection of a
// file's encoding, decoding and encoding, where lines break, which encoding new files get and
// how a reader takes bytes after an edit. The line scanner, the document and the edits ask
// these functions and know no encoding of their own, so that an encoding is added here (and in
// the codec's tests) alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "util/ini/LineBreakScan.h"

namespace TarvoSDK {
namespace ini {

// Utf8 is UTF-8 without a byte order mark, in which a line that is not valid UTF-8 (one that
// another program wrote in ANSI, or one with a stray byte) reads in the ANSI code page, so that
// such a line garbles neither itself nor the rest. Its new text is UTF-8. Ansi is the ANSI code
// page throughout.
enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

enum class LineBreak : std::uint8_t { CrLf, Lf, Cr };

// ---- Code units -------------------------------------------------------------------------

// Bytes per code unit: 2 for UTF-16, else 1.
inline std::size_t UnitBytes(Encoding e) {
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 1;
}

// True when every ASCII character is one byte of its own value (UTF-8 and the ANSI code
// pages), so that a line of plain ASCII is read, parsed and compared as its bytes.
inline bool AsciiIsBytes(Encoding e) {
    return UnitBytes(e) == 1;
}

// True when every byte of `bytes` is ASCII.
inline bool IsAsciiBytes(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes at the end of `content` (the bytes after the byte order mark) that make no whole
// code unit: the stray last byte of a UTF-16 file. They read as U+FFFD.
inline std::size_t IncompleteTailBytes(Encoding e, std::string_view content) {
    return content.size() % UnitBytes(e);
}

// ---- Byte order marks and detection -----------------------------------------------------

// The byte order mark that starts a file of this encoding ("" for none).
std::string_view ByteOrderMark(Encoding e);

// The encoding of a file's bytes: by its byte order mark; else UTF-8 (Utf8) when one of its
// lines is valid UTF-8 with a non-ASCII character; else the ANSI code page, except that plain
// ASCII counts as UTF-8 unless the platform says ASCII is ANSI.
Encoding DetectEncoding(std::string_view bytes, const os::TextConventions& conventions);

// The encoding that the byte order mark at the start of `bytes` names; nullopt for none.
std::optional<Encoding> MarkedEncoding(std::string_view bytes);

// What the lines of a file without a byte order mark showed as they were read as Utf8, from
// which its encoding follows as DetectEncoding finds it, so that a parse learns the encoding in
// its one pass over the lines instead of checking the whole file first.
struct Utf8Census {
    bool nonAscii = false;      // a line holds a byte >= 0x80
    bool invalidLine = false;   // a line is not valid UTF-8
    bool validNonAscii = false; // a line is valid UTF-8 with a non-ASCII character
};
Encoding EncodingOfUnmarked(const Utf8Census& census, const os::TextConventions& conventions);

// True when one line of a file of encoding `e` (its bytes without the line break) reads as
// UTF-8: a valid UTF-8 line of a UTF-8 file.
bool ReadsAsUtf8(Encoding e, std::string_view line);

// The encoding in which one line of a file of encoding `e` reads (`line`: its bytes without
// the line break): Ansi for a line of a Utf8 file that is not valid UTF-8, else `e`.
Encoding LineEncoding(Encoding e, std::string_view line);

// The encoding of a new file, and the line break of its lines: UTF-16LE with BOM and CRLF on
// Windows, UTF-8 without BOM and LF on POSIX (the platform's conventions).
Encoding NewFileEncoding(const os::TextConventions& conventions);
LineBreak NewFileLineBreak(const os::TextConventions& conventions);

// The encoding in which a reader takes `bytes` that an edit wrote in `written`: `written`
// itself, another encoding that detection finds for them and that reads them as the same text,
// or nullopt when detection would find an encoding in which they read otherwise (the file must
// then move to the new-file encoding). Only encodings without a byte order mark are detected
// anew.
std::optional<Encoding> EncodingAsRead(Encoding written, std::string_view bytes,
                                       const os::TextConventions& conventions);

// ---- Decoding and encoding --------------------------------------------------------------

// Appends the text of `bytes` (no byte order mark), each line in its LineEncoding. Every byte
// sequence gives a text: invalid UTF-8 bytes of a file with a byte order mark become
// U+DC80..U+DCFF, lone UTF-16 surrogates stay as they are, an incomplete last unit is U+FFFD.
void DecodeAppend(Encoding e, std::string_view bytes, std::wstring& out);

// Replaces `out` with the text of `count` code units from unit `first` of `line` (its bytes
// without the line break), a line whose every decoded character is one code unit, read in the
// encoding of the whole line (LineEncoding): a name or value decoded without its line.
void DecodeUnits(Encoding e, std::string_view line, std::size_t first, std::size_t count,
                 std::wstring& out);
// The same written from `out` on, which has a cell for each of the `count` units, where that
// needs no code page: UTF-16, a byte encoding's ASCII, and a valid BOM-less UTF-8 line's text.
// The number of characters written; npos otherwise, where DecodeUnits reads it.
std::size_t DecodeUnitsInto(Encoding e, std::string_view line, std::size_t first, std::size_t count,
                            wchar_t* out);

// The 16-bit units of `bytes` (a whole number of units of a UTF-16 encoding) as char16_t, kept
// in `buffer` (grown as needed): a line whose every unit is a character of its own
// (LineExtent::unitsAreCharacters) is split as these units without being decoded.
std::u16string_view UnitsOf(Encoding e, std::string_view bytes, std::vector<char16_t>& buffer);

// Appends the bytes of `text`. False when the encoding cannot hold the text exactly, that is
// when decoding the bytes would not give `text` back.
bool EncodeAppend(Encoding e, std::wstring_view text, std::string& out);

// The bytes of a line break in this encoding.
std::string LineBreakBytes(Encoding e, LineBreak lineBreak);

// ---- Where lines break --------------------------------------------------------------------

struct LineExtent {
    std::size_t end = 0;                 // the offset of the line's break, or the end of the bytes
    std::size_t breakBytes = 0;          // bytes of the break (CR LF is one break); 0 at the end
    LineBreak lineBreak = LineBreak::Lf; // the kind of the break, when there is one
    bool plainAscii = false;             // AsciiIsBytes encodings: the line is plain ASCII
    // UTF-16: every unit of the line is a character of its own (no surrogate, no stray byte).
    bool unitsAreCharacters = false;
    // The offsets of the line's first NUL unit and its first '=' unit, each `end` when it has
    // none, so that the line is split without another search.
    std::size_t nul = 0;
    std::size_t equals = 0;
    // AsciiIsBytes encodings: the offset of the line's first byte >= 0x80, `end` when it has
    // none; the bytes before it are ASCII, so that a check of its UTF-8 starts there.
    std::size_t high = 0;
};

// The extent of a line of `bytes` in an encoding of one byte a unit (UTF-8, ANSI), from what
// the search of its bytes found.
inline LineExtent ByteLineExtent(std::string_view bytes, const LineScan& found) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    LineExtent extent;
    extent.end = found.end;
    extent.nul = found.nul;
    extent.equals = found.equals;
    extent.high = found.high;
    extent.plainAscii = found.high == found.end;
    if (found.end < n) {
        const bool cr = p[found.end] == '\r';
        const bool crLf = cr && found.end + 1 < n && p[found.end + 1] == '\n';
        extent.breakBytes = crLf ? 2 : 1;
        extent.lineBreak = crLf ? LineBreak::CrLf : cr ? LineBreak::Cr : LineBreak::Lf;
    }
    return extent;
}

// FindLineEnd in an encoding of one byte a unit.
inline LineExtent FindByteLineEnd(std::string_view bytes, std::size_t at) {
    return ByteLineExtent(bytes, ScanLineBytes(bytes.data(), at, bytes.size()));
}

// The line that starts at byte `at` of `bytes` (at or after the byte order mark): a line ends
// at the first CR or LF unit; an incomplete last unit belongs to the last line. One search of
// the line.
// Inline, since it runs once a line.
inline LineExtent FindLineEnd(Encoding e, std::string_view bytes, std::size_t at) {
    if (UnitBytes(e) == 1)
        return FindByteLineEnd(bytes, at);
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    // The last offset at which a whole unit starts: an incomplete unit belongs to the last line.
    const std::size_t last = n - (n - at) % 2;
    // The byte of a unit that holds an ASCII character; the other one is 0.
    const std::size_t low = e == Encoding::Utf16Be ? 1 : 0;
    const auto unitIs = [&](std::size_t i, char c) {
        return p[i + low] == c && p[i + 1 - low] == 0;
    };
    LineExtent extent;
    const LineScan found = ScanLineUnits(p, at, last, e == Encoding::Utf16Be);
    extent.end = found.end >= last ? n : found.end;
    // A stray last byte of the file reads as U+FFFD, a character without a unit.
    extent.unitsAreCharacters = found.high == found.end && !(extent.end == n && (n - at) % 2 != 0);
    const std::size_t end = extent.end;
    extent.nul = found.nul < end ? found.nul : end;
    extent.equals = found.equals < end ? found.equals : end;
    extent.high = found.high < end ? found.high : end;
    if (end < n) {
        const bool cr = unitIs(end, '\r');
        extent.breakBytes = 2;
        if (cr && end + 4 <= last && unitIs(end + 2, '\n'))
            extent.breakBytes = 4;
        extent.lineBreak = extent.breakBytes == 4 ? LineBreak::CrLf
                           : cr                   ? LineBreak::Cr
                                                  : LineBreak::Lf;
    }
    return extent;
}

// How many LF units `bytes` holds from byte `from` on (to size the table of lines).
std::size_t CountLineFeeds(Encoding e, std::string_view bytes, std::size_t from);

} // namespace ini
} // namespace TarvoSDK
