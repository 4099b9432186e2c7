// The text encodings of INI files: detection, and exact conversion of lines both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/Platform.h"

namespace TarvoSDK {
namespace ini {

// Utf8 is UTF-8 without a byte order mark, in which a line that is not valid UTF-8 (one that
// another program wrote in ANSI, or one with a stray byte) reads in the ANSI code page, so that
// such a line garbles neither itself nor the rest. Its new text is UTF-8. Ansi is the ANSI code
// page throughout.
enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

enum class LineBreak : std::uint8_t { CrLf, Lf, Cr };

// Bytes per code unit: 2 for UTF-16, else 1.
inline std::size_t UnitBytes(Encoding e) {
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 1;
}

// The byte order mark that starts a file of this encoding ("" for none).
std::string_view ByteOrderMark(Encoding e);

// The encoding of a file's bytes: by its byte order mark; else UTF-8 (Utf8) when one of its
// lines is valid UTF-8 with a non-ASCII character; else the ANSI code page, except that plain
// ASCII counts as UTF-8 unless the platform says ASCII is ANSI.
Encoding DetectEncoding(std::string_view bytes, const os::TextConventions& conventions);

// The encoding in which one line of a file of encoding `e` reads (`line`: its bytes without
// the line break): Ansi for a line of a Utf8 file that is not valid UTF-8, else `e`.
Encoding LineEncoding(Encoding e, std::string_view line);

// Appends the text of `bytes` (no byte order mark), each line in its LineEncoding. Every byte
// sequence gives a text: invalid UTF-8 bytes of a file with a byte order mark become
// U+DC80..U+DCFF, lone UTF-16 surrogates stay as they are.
void DecodeAppend(Encoding e, std::string_view bytes, std::wstring& out);

// Appends the bytes of `text`. False when the encoding cannot hold the text exactly, that is
// when decoding the bytes would not give `text` back.
bool EncodeAppend(Encoding e, std::wstring_view text, std::string& out);

// The bytes of a line break in this encoding.
std::string LineBreakBytes(Encoding e, LineBreak lineBreak);

} // namespace ini
} // namespace TarvoSDK
