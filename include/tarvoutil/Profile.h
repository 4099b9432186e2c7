// The INI profile engine: reads and writes INI files with the semantics of the Windows
// profile functions of the same names, atomically and without lost updates. The format, and
// where it deliberately differs from the Windows functions, is described in docs/ini-format.md.
//
// `file` is a full path. A name without any folder ("settings.ini") means, as for the Windows
// functions, the file of that name in the Windows folder on Windows, and a file of the current
// folder on POSIX; any other relative name counts from the current folder. Section and key
// names are trimmed of blanks and match without regard to case. A name list is a run of
// null-terminated names followed by one more null; its count excludes that final null.
//
// Errors: on Windows a call that fails sets the thread's last error as the Windows functions
// do (ERROR_FILE_NOT_FOUND for a missing file or a write with a null section,
// ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, and
// ERROR_INVALID_PARAMETER for refused text; docs/ini-format.md lists every code). A read fails
// when it finds no file to read. A call that succeeds leaves the last error as it was; on
// POSIX every call leaves errno as it was.
//
// Threads: every function may be called from any thread at any time. Reads never wait for
// writers; writes of one file are serialised across threads and processes, and each sees the
// writes that came before it. A change to the file by any other program is seen at the next
// call.
#pragma once

#include "tarvoutil/Array.h"
#include "tarvoutil/Export.h"
#include "tarvoutil/Types.h"

namespace TarvoSDK {
namespace Util {

// Copies the value of `key` in `section` into `buffer` of `size` characters, cut to size - 1
// and null-terminated, and returns the characters copied (without the terminator). When the
// file, the section or the key is missing, or the file cannot be read, `defaultValue` is
// copied instead (null reads as "", trailing spaces and one pair of quotes removed). A null key
// gives the section's key names, a null section the file's section names, as a name list: whole
// when it fits with its final null, else cut to size - 2 and ended with two nulls. Size 0
// leaves the buffer untouched and returns 0; so does a null buffer.
TARVOUTIL_API ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* defaultValue, wchar_t* buffer,
                                             ULong size, const wchar_t* file);

// As above, into a character buffer that is replaced and grown (from UtilAllocateMemory) to
// hold the whole text. Its data pointer is never null afterwards and its used length is at
// least the result plus one. When the buffer cannot grow the result is 0.
TARVOUTIL_API ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* defaultValue, Array<wchar_t>& buffer,
                                             const wchar_t* file);

// The read above with the default "", into a character buffer that this thread keeps for these
// reads: returns that buffer, which holds the text until the thread's next call of this
// function, and puts the read's result in `count`. Reads one after the other so need no storage
// of their own once the buffer has grown to their longest text.
TARVOUTIL_API const Array<wchar_t>& ReadPrivateProfileText(const wchar_t* section,
                                                           const wchar_t* key, const wchar_t* file,
                                                           ULong& count);

// The file's section names as a name list in a character buffer, as above; an empty list for a
// missing or unreadable file.
TARVOUTIL_API ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t* file);

// Stores `value` as the value of `key` in `section`, creating the file and the section when
// missing; only the line of the key changes. A null value deletes the key, a null key the
// section; all three null flush the file (every write is on the disk when it returns, so this
// only returns 1). Returns nonzero on success, also when nothing had to change (which then
// writes nothing). Returns 0, with the old file whole, when the file cannot be written (missing
// folder, read-only file or folder, full disk, a file held by another program) and when a
// name or value would change the file's structure (a line break or NUL anywhere, "=" in a key,
// a key starting with "[" or ";"); also for a null section with a key or value.
TARVOUTIL_API int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* value, const wchar_t* file);

} // namespace Util
} // namespace TarvoSDK
