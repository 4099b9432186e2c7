// Whether a write of a value would leave a document as it is, answered from the document's
// bytes without building the edit: the question that a put of the value a key already has
// asks before it takes the writer lock.
#pragma once

#include <string>
#include <string_view>

#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

// True when `section` holds `key` in a key line with '=' whose stored value (trimmed, quotes
// kept) is `value`: exactly when setting that value is an edit that changes nothing
// (ApplyEdit's Unchanged). `scratch` is a buffer of the caller's, reused across calls.
bool StoresValue(const Document& document, std::wstring_view section, std::wstring_view key,
                 std::wstring_view value, std::wstring& scratch);

} // namespace ini
} // namespace TarvoSDK
