// JSON text for --json output, built as wide text (written out as UTF-8 or console text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo_ini {

// A JSON string: quotes, backslashes and control characters escaped; characters outside the
// Basic Multilingual Plane kept whole (a UTF-16 surrogate pair stays a pair); a surrogate that
// stands alone, which no UTF-8 encoder may write, becomes a \u escape.
std::wstring JsonString(std::wstring_view text);

std::wstring JsonBool(bool value);

// An array of values that are JSON texts already.
std::wstring JsonArray(const std::vector<std::wstring>& values);

// An object, its members in the order they are added; values are JSON texts already.
class JsonObject {
public:
    JsonObject& Add(std::wstring_view name, const std::wstring& value);
    std::wstring Text() const { return L"{" + members_ + L"}"; }

private:
    std::wstring members_;
};

} // namespace tarvo_ini
