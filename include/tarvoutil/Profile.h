// The INI profile engine: reads and writes INI files with the semantics of the Windows
// profile functions of the same names, atomically and without lost updates.
//
// `file` is always a full path. Section and key names match without regard to case. A name
// list is a run of null-terminated names followed by one more null; its count excludes that
// final null. Reads never block on writers; writes are serialised across threads and processes.
#pragma once

#include "tarvoutil/Array.h"
#include "tarvoutil/Export.h"
#include "tarvoutil/Types.h"

namespace TarvoSDK {
namespace Util {

// Copies the value of `key` in `section` (or `defaultValue` when absent; null reads as "") into
// `buffer` of `size` characters, cut to size - 1. A null key gives the section's key names, a
// null section the file's section names, as a name list cut to size - 2. Returns the characters
// copied without the terminator. Size 0 leaves the buffer untouched.
TARVOUTIL_API ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* defaultValue, wchar_t* buffer,
                                             ULong size, const wchar_t* file);

// As above, into a character buffer that is replaced and grown to hold the whole text. Its
// data pointer is never null afterwards and its used length is at least the result plus one.
TARVOUTIL_API ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* defaultValue, Array<wchar_t>& buffer,
                                             const wchar_t* file);

// The file's section names as a name list in a character buffer, as above.
TARVOUTIL_API ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t* file);

// Stores `value` as the value of `key` in `section`, creating the file and the section when
// missing. A null value deletes the key, a null key the section; all three null flush the
// engine's pending state for the file. Returns nonzero on success; 0 when the file cannot be
// written (the old file then stays whole) or when a name or value would change the file's
// structure (a line break or NUL anywhere, "=" in a key, a key starting with "[" or ";").
TARVOUTIL_API int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* value, const wchar_t* file);

} // namespace Util
} // namespace TarvoSDK
