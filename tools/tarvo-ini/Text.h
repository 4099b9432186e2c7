// Small text helpers of the tool: valid text, and names quoted for messages.
#pragma once

#include <string>
#include <string_view>

namespace tarvo_ini {

// True when the text is valid Unicode: no surrogate that stands alone (on POSIX, where wide text
// is UTF-32, a byte that was not UTF-8 becomes one) and nothing beyond U+10FFFF.
bool IsValidText(std::wstring_view text);

// The text without one line break ("\n" or "\r\n") at its end, as a shell drops it from a
// command's output.
std::wstring WithoutFinalLineBreak(std::wstring text);

// 'text' and [text] for messages, with control characters written as escapes so that a
// message stays on one line.
std::wstring Quoted(std::wstring_view text);
std::wstring Bracketed(std::wstring_view text);
// The text with its control characters written as escapes.
std::wstring OneLine(std::wstring_view text);

} // namespace tarvo_ini
