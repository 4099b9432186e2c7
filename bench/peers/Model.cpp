#include "bench/peers/Model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include "rules/Utf.h"

namespace fs = std::filesystem;

namespace tarvo_peers {
namespace {

constexpr int kKeysPerSection = 50;
constexpr int kTypedReads = 2000;
// Coprime with every file size used: the reads visit all keys of a small file in turn and
// spread evenly over a large one.
constexpr int kStride = 7919;

// UTF-8 to UTF-16LE bytes; the model's text is valid UTF-8 and has no character beyond the BMP.
void AppendUtf16le(const std::string& text, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = byte;
        int extra = 0;
        if (byte >= 0xE0) {
            code = byte & 0x0Fu;
            extra = 2;
        } else if (byte >= 0xC0) {
            code = byte & 0x1Fu;
            extra = 1;
        }
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) |
                   (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        i += static_cast<std::size_t>(extra) + 1;
        out.push_back(static_cast<char>(code & 0xFFu));
        out.push_back(static_cast<char>(code >> 8));
    }
}

KeyInfo MakeKey(int section, int indexInSection, int global, TextValues texts) {
    KeyInfo key;
    key.section = section;
    key.name = "Key" + std::to_string(indexInSection);
    key.type = static_cast<ValueType>(global % 6);
    switch (key.type) {
    case ValueType::Text:
        // Non-ASCII on purpose; no comma, quote or semicolon, which some libraries treat apart.
        key.value =
            "Value of key " + std::to_string(global) + " in section " + std::to_string(section);
        if (texts == TextValues::NonAscii)
            key.value += " \xE2\x80\x93 gr\xC3\xBC\xC3\x9F"
                         "e \xE2\x82\xAC";
        key.check = CheckOfText(key.value.size());
        break;
    case ValueType::Int: {
        const int value = (global * 7919) % 200001 - 100000;
        key.value = std::to_string(value);
        key.check = value;
        break;
    }
    case ValueType::Unsigned: {
        const std::uint32_t value = 3000000000u + static_cast<std::uint32_t>(global);
        key.value = std::to_string(value);
        key.check = value;
        break;
    }
    case ValueType::Bool:
        key.value = (global / 6) % 2 ? "1" : "0";
        key.check = (global / 6) % 2;
        break;
    case ValueType::Float: {
        const double value = global * 0.25 + 0.5;
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", value);
        key.value = text;
        key.check = CheckOfFloat(value);
        break;
    }
    case ValueType::IntList:
        key.value = std::to_string(global) + " " + std::to_string(global + 1) + " " +
                    std::to_string(global + 2) + " " + std::to_string(global + 3);
        key.check = 4LL * global + 6;
        break;
    }
    return key;
}

} // namespace

const char* EncodingName(Encoding encoding) {
    return encoding == Encoding::Utf8 ? "utf8" : "utf16le";
}

Model::Model(int keys, TextValues texts) {
    const int sections = std::max(1, (keys + kKeysPerSection - 1) / kKeysPerSection);
    const int perSection = (keys + sections - 1) / sections;
    for (int s = 0, global = 0; s < sections; ++s) {
        sections_.push_back("Section" + std::to_string(s));
        for (int k = 0; k < perSection && global < keys; ++k, ++global)
            keys_.push_back(MakeKey(s, k, global, texts));
    }
    for (int i = 0; i < kTypedReads; ++i)
        typedReads_.push_back(static_cast<int>((static_cast<long long>(i) * kStride) % keys));
    std::sort(typedReads_.begin(), typedReads_.end());
    for (const int key : typedReads_)
        typedReadsCheck_ += keys_[static_cast<std::size_t>(key)].check;
}

int Model::MiddleTextKey() const {
    int key = KeyCount() / 2;
    while (keys_[static_cast<std::size_t>(key)].type != ValueType::Text)
        --key;
    return key;
}

std::string Model::Content(Encoding encoding) const {
    return ContentAfterPut(encoding, -1, "");
}

std::string Model::ContentAfterPut(Encoding encoding, int changed, const std::string& value) const {
    std::string text;
    const char* newline = encoding == Encoding::Utf8 ? "\n" : "\r\n";
    int section = -1;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const KeyInfo& key = keys_[k];
        if (key.section != section) {
            section = key.section;
            text += "[" + sections_[static_cast<std::size_t>(section)] + "]" + newline;
        }
        text += key.name + "=" + (static_cast<int>(k) == changed ? value : key.value) + newline;
    }
    if (encoding == Encoding::Utf8)
        return text;
    std::string bytes = "\xFF\xFE";
    AppendUtf16le(text, bytes);
    return bytes;
}

int KeysForBytes(Encoding encoding, std::size_t bytes, TextValues texts) {
    constexpr int kSample = 10000;
    const double perKey =
        static_cast<double>(Model(kSample, texts).Content(encoding).size()) / kSample;
    return std::max(1, static_cast<int>(static_cast<double>(bytes) / perKey));
}

std::int64_t SumOfIntegerList(const char* text) {
    std::int64_t sum = 0;
    char* end = nullptr;
    for (;;) {
        const long value = std::strtol(text, &end, 10);
        if (end == text)
            return sum;
        sum += value;
        text = end;
    }
}

std::int64_t SumOfIntegerList(const wchar_t* text) {
    std::int64_t sum = 0;
    wchar_t* end = nullptr;
    for (;;) {
        const long value = std::wcstol(text, &end, 10);
        if (end == text)
            return sum;
        sum += value;
        text = end;
    }
}

void WriteAgedFile(const std::string& path, const std::string& content, int ageSeconds) {
    {
        std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    fs::last_write_time(fs::u8path(path), fs::file_time_type::clock::now() - std::chrono::hours(1) -
                                              std::chrono::seconds(ageSeconds));
}

void TouchIntoPast(const std::string& path) {
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(2);
    static std::atomic<long long> step{0};
    // Whole seconds, which every file system and every library's comparison can tell apart.
    fs::last_write_time(fs::u8path(path), base - std::chrono::seconds(++step));
}

WideNames::WideNames(const Model& model) {
    for (int s = 0; s < model.SectionCount(); ++s)
        sections_.push_back(TarvoSDK::text::Utf8ToWide(model.SectionName(s)));
    for (const KeyInfo& key : model.Keys())
        keys_.push_back(TarvoSDK::text::Utf8ToWide(key.name));
}

} // namespace tarvo_peers
