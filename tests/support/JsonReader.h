// A strict reader of JSON text (RFC 8259) for tests of machine-readable output: it refuses
// anything that is not valid JSON, and decodes strings to UTF-8. A \u escape of a surrogate
// that stands alone decodes to the text "<U+XXXX>", which no valid UTF-8 string holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/Utf.h"

namespace tarvo_test {

// Turns JSON text into a tree of values that a test can walk. Parse calls value, which picks the
// method for each kind from the next characters; objects and arrays call value again for what they
// hold. The methods share one position in the text, and a false from any of them passes straight
// up until Parse drops the half-built tree. They fill a fresh Json, so its defaults stand wherever
// they write nothing.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // a string's value, or a number's own text
    std::vector<Json> items;
    // Repeated names stay separate entries: {"a":1,"a":2} gives two members, of which find returns
    // the first.
    std::vector<std::pair<std::string, Json>> members; // in text order

    // The member `name` of an object; null when absent.
    const Json* find(const std::string& name) const {
        for (const auto& [key, value] : members) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }
    // A missing name, or a value that is no object, yields a shared Null value, so lookups such as
    // json["a"]["b"] can be chained without checks. A member that is present but null looks the
    // same here; find tells the two apart.
    const Json& operator[](const std::string& name) const {
        static const Json missing;
        const Json* member = find(name);
        return member ? *member : missing;
    }
};

class JsonReader {
public:
    // The value of `text`, which may end in white space; nullopt when it is not valid JSON.
    static std::optional<Json> Parse(const std::string& text) {
        JsonReader reader(text);
        Json value;
        reader.skipSpace();
        if (!reader.value(value, 0))
            return std::nullopt;
        reader.skipSpace();
        // Only white space may follow the value, so "{} {}" is refused here.
        if (reader.pos_ != text.size())
            return std::nullopt;
        return value;
    }

private:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool value(Json& out, int depth) {
        // Depth counts the containers around a value and bounds the recursion. The outermost value
        // has depth 0 and 64 is still accepted, so 65 arrays inside one another parse and 66 do
        // not. The second check refuses empty text and makes the read of s_[pos_] valid.
        if (depth > 64 || pos_ >= s_.size())
            return false;
        const char c = s_[pos_];
        if (c == '{')
            return object(out, depth);
        if (c == '[')
            return array(out, depth);
        if (c == '"') {
            out.kind = Json::Kind::String;
            return string(out.text);
        }
        if (literal("true")) {
            out.kind = Json::Kind::Bool;
            out.boolean = true;
            return true;
        }
        if (literal("false")) {
            // boolean keeps its default here, as kind does for null below; both rely on out being
            // fresh.
            out.kind = Json::Kind::Bool;
            return true;
        }
        if (literal("null"))
            return true;
        return number(out);
    }

    bool object(Json& out, int depth) {
        out.kind = Json::Kind::Object;
        ++pos_;
        skipSpace();
        if (peek('}')) {
            ++pos_;
            return true;
        }
        for (;;) {
            std::string name;
            Json member;
            skipSpace();
            // A name is required on every pass, so the comma in {"a":1,} is refused here. In an
            // array, value fails the same way on the bracket of [1,].
            if (!peek('"') || !string(name))
                return false;
            skipSpace();
            if (!peek(':'))
                return false;
            ++pos_;
            skipSpace();
            if (!value(member, depth + 1))
                return false;
            out.members.emplace_back(std::move(name), std::move(member));
            skipSpace();
            if (peek(','))
                ++pos_;
            else if (peek('}')) {
                ++pos_;
                return true;
            } else
                return false;
        }
    }

    bool array(Json& out, int depth) {
        out.kind = Json::Kind::Array;
        ++pos_;
        skipSpace();
        if (peek(']')) {
            ++pos_;
            return true;
        }
        for (;;) {
            Json item;
            skipSpace();
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            skipSpace();
            if (peek(','))
                ++pos_;
            else if (peek(']')) {
                ++pos_;
                return true;
            } else
                return false;
        }
    }

    bool number(Json& out) {
        const std::size_t start = pos_;
        if (peek('-'))
            ++pos_;
        // A leading zero stands alone: "01" ends as the number 0, and the 1 left over makes the
        // caller fail. Otherwise a digit must come first, which refuses "-" and ".5".
        if (peek('0')) {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (peek('.')) {
            ++pos_;
            if (!digits())
                return false;
        }
        if (peek('e') || peek('E')) {
            ++pos_;
            if (peek('+') || peek('-'))
                ++pos_;
            if (!digits())
                return false;
        }
        out.kind = Json::Kind::Number;
        // Keeps the spelling, which the double loses: 1.0 and 1 are equal as numbers.
        out.text = s_.substr(start, pos_ - start);
        out.number = std::stod(out.text);
        return true;
    }

    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
    }

    // Reads exactly four digits, moving the earlier ones up four bits each time: 00e9 goes 0, 0,
    // 0xE, 0xE9. On a bad digit pos_ has already moved, so a caller that goes on must put it back.
    bool hex4(std::uint32_t& out) {
        if (pos_ + 4 > s_.size())
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static void appendLoneSurrogate(std::string& out, std::uint32_t unit) {
        static const char kHex[] = "0123456789ABCDEF";
        out += "<U+";
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHex[(unit >> shift) & 0xF]);
        out += ">";
    }

    // A string; its raw bytes must be valid UTF-8 without control characters.
    bool string(std::string& out) {
        // Callers have checked that pos_ is at the opening quote. Text is appended to out, so out
        // must come in empty.
        ++pos_;
        while (pos_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++pos_;
                if (pos_ >= s_.size())
                    return false;
                const char e = s_[pos_++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!hex4(unit))
                        return false;
                    // A high surrogate forms a pair only with an escape right after it. Near the
                    // end of the text compare sees fewer than two characters and reports a
                    // difference.
                    if (unit >= 0xD800 && unit <= 0xDBFF && s_.compare(pos_, 2, "\\u") == 0) {
                        const std::size_t back = pos_;
                        pos_ += 2;
                        std::uint32_t low = 0;
                        if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                            TarvoSDK::text::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) +
                                                                (low - 0xDC00));
                            break;
                        }
                        pos_ = back;
                    }
                    if (unit >= 0xD800 && unit <= 0xDFFF)
                        appendLoneSurrogate(out, unit);
                    else
                        TarvoSDK::text::AppendUtf8(out, unit);
                    break;
                }
                default:
                    return false;
                }
                continue;
            }
            if (!utf8Sequence(out))
                return false;
        }
        return false;
    }

    // One UTF-8 character at pos_, checked strictly (no overlong forms, no surrogates).
    bool utf8Sequence(std::string& out) {
        char32_t cp = 0;
        const std::size_t length = TarvoSDK::text::Utf8SequenceAt(s_, pos_, cp);
        if (length == 0)
            return false;
        out.append(s_, pos_, length);
        pos_ += length;
        return true;
    }

    // Compares a prefix only: "trueish" passes here, and the caller refuses the rest. pos_ must
    // not be past the end, where compare throws; value has checked that.
    bool literal(const char* word) {
        const std::string w(word);
        if (s_.compare(pos_, w.size(), w) != 0)
            return false;
        pos_ += w.size();
        return true;
    }

    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // A reference, so the text must outlive the reader; Parse keeps the reader local for that.
    const std::string& s_;
    std::size_t pos_ = 0;
};

} // namespace tarvo_test
