// The settings files that every library is measured on: `keys` keys in sections of at most 50,
// whose types take turns (text, signed, unsigned, boolean, floating point, list of integers),
// written as UTF-8 (no BOM, LF) or UTF-16LE (BOM, CRLF), and what reading them must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo_peers {

enum class Encoding { Utf8, Utf16le };
enum class ValueType { Text, Int, Unsigned, Bool, Float, IntList };
// Whether the text values end in a few non-ASCII characters (the files of every library) or are
// ASCII only (a second file for the engine's re-parse, as most settings files are).
enum class TextValues { NonAscii, AsciiOnly };

const char* EncodingName(Encoding encoding);

struct KeyInfo {
    int section = 0;
    std::string name; // within its section
    ValueType type = ValueType::Text;
    std::string value;      // as written in the file (UTF-8)
    std::int64_t check = 0; // what a typed read of it adds to a workload's checksum
};

class Model {
public:
    explicit Model(int keys, TextValues texts = TextValues::NonAscii);

    int KeyCount() const { return static_cast<int>(keys_.size()); }
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    const std::string& SectionName(int section) const { return sections_[section]; }
    const KeyInfo& Key(int key) const { return keys_[key]; }
    // Keys in file order, section by section.
    const std::vector<KeyInfo>& Keys() const { return keys_; }

    // The key that a cold start reads and a put changes: a text in the middle of the file.
    int MiddleTextKey() const;
    // The keys that the typed-read workload reads, in file order: 2,000 reads spread over the
    // file (a small file is read round after round).
    const std::vector<int>& TypedReads() const { return typedReads_; }
    std::int64_t TypedReadsCheck() const { return typedReadsCheck_; }

    // The whole file in `encoding`.
    std::string Content(Encoding encoding) const;
    // The file after key `changed` was set to `value`: what a put of it writes.
    std::string ContentAfterPut(Encoding encoding, int changed, const std::string& value) const;

private:
    std::vector<std::string> sections_;
    std::vector<KeyInfo> keys_;
    std::vector<int> typedReads_;
    std::int64_t typedReadsCheck_ = 0;
};

// How many keys make a file of about `bytes` bytes in `encoding`.
int KeysForBytes(Encoding encoding, std::size_t bytes, TextValues texts = TextValues::NonAscii);

// The model's section and key names as wide text, converted once, for the libraries whose
// interface is wide (ours and the system's profile functions).
class WideNames {
public:
    WideNames() = default;
    explicit WideNames(const Model& model);

    const wchar_t* Section(int section) const {
        return sections_[static_cast<std::size_t>(section)].c_str();
    }
    const wchar_t* Key(int key) const { return keys_[static_cast<std::size_t>(key)].c_str(); }

private:
    std::vector<std::wstring> sections_;
    std::vector<std::wstring> keys_;
};

// The checksum contributions of a typed read, shared by every library's adapter so that all
// of them count the same way.
inline std::int64_t CheckOfText(std::size_t length) {
    return length > 0 ? 1 : 0;
}
inline std::int64_t CheckOfFloat(double value) {
    return static_cast<std::int64_t>(value * 4.0);
}

// Parses a list of blank-separated integers as a caller of a library without list support
// would; returns the sum of the numbers, the list's checksum.
std::int64_t SumOfIntegerList(const char* text);
std::int64_t SumOfIntegerList(const wchar_t* text);

// Writes `content` to `path` and gives the file a modification time an hour (plus `ageSeconds`)
// in the past, so that every library trusts its cached status at once.
void WriteAgedFile(const std::string& path, const std::string& content, int ageSeconds = 0);
// Moves the modification time of `path` to a new time in the past that no earlier call gave it,
// so that libraries that cache by file time see a changed file.
void TouchIntoPast(const std::string& path);

} // namespace tarvo_peers
