// Small text helpers of the tool: name comparison, the engine's blanks, and names quoted for
// messages.
#pragma once

#include <string>
#include <string_view>

namespace tarvo_ini {

// Equal after folding A-Z only, as the start-up compares its switches.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

// The blanks that the INI engine trims around names and values: space, TAB, LF, VT, FF, CR
// and ^Z.
bool IsBlank(wchar_t c);
std::wstring_view TrimBlanks(std::wstring_view text);

// True when the text holds CR, LF or NUL.
bool HasLineBreak(std::wstring_view text);

// 'text' and [text] for messages, with control characters written as escapes so that a
// message stays on one line.
std::wstring Quoted(std::wstring_view text);
std::wstring Bracketed(std::wstring_view text);
// The text with its control characters written as escapes.
std::wstring OneLine(std::wstring_view text);

} // namespace tarvo_ini
