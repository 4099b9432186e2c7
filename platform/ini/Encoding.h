// The text encodings of INI files: detection, and exact conversion of lines both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/CodePage.h"

namespace TarvoSDK {
namespace ini {

enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

enum class LineBreak : std::uint8_t { CrLf, Lf, Cr };

// Bytes per code unit: 2 for UTF-16, else 1.
inline std::size_t UnitBytes(Encoding e) {
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 1;
}

// The byte order mark that starts a file of this encoding ("" for none).
std::string_view ByteOrderMark(Encoding e);

// The encoding of a file's bytes: by its byte order mark; else UTF-8 when the bytes are valid
// UTF-8 with at least one non-ASCII character; else the ANSI code page, except that plain
// ASCII counts as UTF-8 unless the platform says ASCII is ANSI.
Encoding DetectEncoding(std::string_view bytes, const os::TextConventions& conventions);

// Appends the text of `bytes` (no byte order mark). Every byte sequence gives a text:
// invalid UTF-8 bytes become U+DC80..U+DCFF, lone UTF-16 surrogates stay as they are.
void DecodeAppend(Encoding e, std::string_view bytes, std::wstring& out);

// Appends the bytes of `text`. False when the encoding cannot hold the text exactly, that is
// when decoding the bytes would not give `text` back.
bool EncodeAppend(Encoding e, std::wstring_view text, std::string& out);

// The bytes of a line break in this encoding.
std::string LineBreakBytes(Encoding e, LineBreak lineBreak);

} // namespace ini
} // namespace TarvoSDK
