// The UTF-8 of the interface: text that callers pass in must be valid UTF-8, and text given back
// always is.
#pragma once

#include <string>
#include <string_view>

namespace tarvo_capi {

// The wide text of `bytes`; false (and `out` unspecified) when they are not valid UTF-8.
bool WideFromUtf8(std::string_view bytes, std::wstring& out);

// The UTF-8 of `wide`; a character that UTF-8 cannot hold (a lone surrogate) becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

} // namespace tarvo_capi
