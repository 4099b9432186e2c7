// Name lists (each name followed by a NUL) of a document's sections and keys, and their copy
// into the callers' buffers with the truncation rules of the Windows profile functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarvoutil/Array.h"
#include "tarvoutil/Types.h"
#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

// (The section names are Document::SectionList: in file order, every header of a repeated
// section included, the nameless section left out since an empty name would end the list.)

// The listed keys of `section` (all its blocks, in file order): key lines with a name, not
// ';' lines and not lines without '='. An empty name is left out as above.
void KeyNames(const Document& document, std::uint32_t section, std::wstring& list);

// A value into a fixed buffer: at most size - 1 characters and a NUL. Size 0 leaves the
// buffer untouched.
ULong CopyValue(std::wstring_view value, wchar_t* buffer, ULong size);

enum class ListKind : std::uint8_t { Sections, Keys };

// A name list into a fixed buffer. A list that fits (with its final NUL) is whole; one that
// does not is cut to size - 2 characters and ends with two NULs. Size 1 gives a NUL, size 0
// leaves the buffer untouched. A key list cut just after the NUL of a name gets one NUL more
// and leaves the last cell untouched, as the system's functions do; a cut section list fills
// the whole buffer, as theirs does.
ULong CopyList(std::wstring_view list, ListKind kind, wchar_t* buffer, ULong size);

// The same into a character buffer, which is replaced and grown to hold the text: its used
// length is the value's length + 1, or the list's + 1 (2 for an empty list, a double NUL).
// 0 when the buffer cannot grow.
ULong CopyValue(std::wstring_view value, Array<wchar_t>& buffer);
ULong CopyList(std::wstring_view list, Array<wchar_t>& buffer);
// A value written into a character buffer in place: ValueCells gives room for `length`
// characters and a terminator (null when the buffer cannot grow), and EndValue, once `length`
// (at most as many) characters are written there, ends the value after them as CopyValue
// would and gives the count.
wchar_t* ValueCells(Array<wchar_t>& buffer, std::size_t length);
ULong EndValue(Array<wchar_t>& buffer, std::size_t length);

} // namespace ini
} // namespace TarvoSDK
