// Text between callers and the manager: names and values taken from the caller (UTF-8 or wide),
// results given into the caller's buffers, and names quoted for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/tarvo.h"

namespace tarvo_capi {

// The wide text of a text argument; TARVO_INVALID_ARGUMENT for NULL and for UTF-8 that is not
// valid. `what` names the argument in the message.
tarvo_status TakeText(const char* text, const char* what, std::wstring& out);
tarvo_status TakeText(const wchar_t* text, const char* what, std::wstring& out);

// Sets a buffer's out-parameters to their "nothing" values (the empty text, a needed size of
// 0); TARVO_INVALID_ARGUMENT for a NULL buffer with a size.
tarvo_status StartBuffer(char* buffer, std::size_t size, std::size_t* needed);
tarvo_status StartBuffer(wchar_t* buffer, std::size_t size, std::size_t* needed);

// Copies `text` with its final NUL into the caller's buffer, in the buffer's units (UTF-8 bytes
// or wchar_t); TARVO_BUFFER_TOO_SMALL when it does not fit. `needed` as in tarvo.h.
tarvo_status GiveText(std::wstring_view text, char* buffer, std::size_t size, std::size_t* needed);
tarvo_status GiveText(std::wstring_view text, wchar_t* buffer, std::size_t size,
                      std::size_t* needed);

// The same for a list of names: each followed by a NUL, and one more NUL at the end.
tarvo_status GiveNames(const std::vector<std::wstring>& names, char* buffer, std::size_t size,
                       std::size_t* needed, std::size_t* count);
tarvo_status GiveNames(const std::vector<std::wstring>& names, wchar_t* buffer, std::size_t size,
                       std::size_t* needed, std::size_t* count);

// 'text' in UTF-8 for a message, with control characters written as escapes (\n, \x01), so that
// a message stays on one line.
std::string Quoted(std::wstring_view text);
// "key 'k' in section [s] of FILE", and "section [s] of FILE".
std::string KeyPlace(const std::wstring& section, const std::wstring& key, std::wstring_view file);
std::string SectionPlace(const std::wstring& section, std::wstring_view file);

} // namespace tarvo_capi
