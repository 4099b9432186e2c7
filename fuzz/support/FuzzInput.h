// A fuzz input read as a stream of choices. Reads past the end give zeros, so every input,
// however short, is a complete run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo_fuzz {

// The wide character that an input byte stands for in text: ASCII as it is; each other byte
// one of a set of characters that number and name rules treat specially (white space of other
// scripts, digits of other scripts, letters with case, surrogates, characters beyond the BMP).
wchar_t WideCharOf(std::uint8_t byte);

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::size_t Remaining() const { return at_ < size_ ? size_ - at_ : 0; }

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return value;
    }
    // A number below n (n > 0).
    std::size_t Below(std::size_t n) { return Byte() % n; }

    // Text of at most `maxLength` characters: a length byte, then one byte per character.
    std::wstring Text(std::size_t maxLength) {
        const std::size_t length = Below(maxLength + 1);
        std::wstring text;
        for (std::size_t i = 0; i < length && !Empty(); ++i)
            text.push_back(WideCharOf(Byte()));
        return text;
    }
    // Every byte left, one character each.
    std::wstring RestAsText() {
        std::wstring text;
        while (!Empty())
            text.push_back(WideCharOf(Byte()));
        return text;
    }
    // Every byte left, as they are.
    std::string RestAsBytes() {
        std::string bytes;
        if (at_ < size_)
            bytes.assign(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace tarvo_fuzz
