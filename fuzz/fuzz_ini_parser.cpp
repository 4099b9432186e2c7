// The INI engine on arbitrary file bytes. Every section, key and value is read into growing
// buffers and into fixed buffers of 0 to 8 characters, which must agree with each other and
// with the truncation rules; then one key is written or deleted, after which every other value
// reads as before, the cache agrees with a fresh read, and no line of the file changed but
// those of the edit.
//
// Input: one byte of choices (bit 0: Windows text conventions, bit 1: delete instead of
// write, bit 2: a value with characters beyond ASCII), one byte choosing the section, one the
// key; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/MemoryFileSystem.h"
#include "rules/CaseFold.h"
#include "util/ini/Codec.h"
#include "util/ini/Document.h"
#include "util/ini/Engine.h"

namespace {

using TarvoSDK::Array;
using TarvoSDK::ULong;
using TarvoSDK::ini::Engine;
using TarvoSDK::text::EqualFolded;

const std::wstring kFile = L"fuzz.ini";
// Reads of what is absent must give exactly this (its trailing blanks and quotes go).
const wchar_t kDefault[] = L"\"(absent)\"  ";
const wchar_t kDefaultRead[] = L"(absent)";
constexpr std::size_t kMaxSections = 24;
constexpr std::size_t kMaxKeys = 24;
constexpr wchar_t kSentinel = L'\x7F';

// What the engine lists and reads: each logical section (names folded together) with its
// listed keys and their values.
struct SectionView {
    std::wstring name;
    std::wstring keyList; // the list as the engine gives it, NULs included
    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
};
struct FileView {
    std::wstring sectionList;
    std::vector<std::wstring> sections; // listed names, repeats included
    std::vector<SectionView> distinct;
};

bool operator==(const SectionView& a, const SectionView& b) {
    return a.name == b.name && a.keyList == b.keyList && a.values == b.values;
}

// Splits a name list held by a growing buffer, checking its form.
std::vector<std::wstring> splitList(const Array<wchar_t>& buffer, ULong count) {
    FUZZ_CHECK(buffer.Data() != nullptr);
    FUZZ_CHECK(buffer.LengthUsed() >= static_cast<TarvoSDK::ArrayLength>(count) + 1);
    FUZZ_CHECK(buffer.Data()[count] == L'\0');
    if (count == 0)
        FUZZ_CHECK(buffer.LengthUsed() >= 2 && buffer.Data()[1] == L'\0');
    std::vector<std::wstring> names;
    std::size_t at = 0;
    while (at < count) {
        const std::wstring name(buffer.Data() + at);
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of(L"\r\n") == std::wstring::npos);
        names.push_back(name);
        at += name.size() + 1;
    }
    FUZZ_CHECK(at == count);
    return names;
}

// A fixed-buffer read between two sentinels; returns the count and leaves the cells in `cells`.
ULong readFixed(Engine& engine, const wchar_t* section, const wchar_t* key, ULong size,
                std::vector<wchar_t>& cells) {
    cells.assign(size + 2, kSentinel);
    const ULong n = engine.Read(section, key, kDefault, cells.data() + 1, size, kFile.c_str());
    FUZZ_CHECK(cells.front() == kSentinel && cells.back() == kSentinel);
    return n;
}

void checkFixedValue(Engine& engine, const wchar_t* section, const wchar_t* key,
                     const std::wstring& whole) {
    std::vector<wchar_t> cells;
    for (ULong size = 0; size <= 8; ++size) {
        const ULong n = readFixed(engine, section, key, size, cells);
        if (size == 0) {
            FUZZ_CHECK(n == 0 && cells[1] == kSentinel);
            continue;
        }
        const std::size_t expected = std::min<std::size_t>(whole.size(), size - 1);
        FUZZ_CHECK(n == expected);
        FUZZ_CHECK(std::wmemcmp(cells.data() + 1, whole.data(), expected) == 0);
        FUZZ_CHECK(cells[1 + expected] == L'\0');
    }
}

void checkFixedList(Engine& engine, const wchar_t* section, const std::wstring& list) {
    std::vector<wchar_t> cells;
    for (ULong size = 0; size <= 8; ++size) {
        const ULong n = readFixed(engine, section, nullptr, size, cells);
        const wchar_t* got = cells.data() + 1;
        if (size == 0) {
            FUZZ_CHECK(n == 0 && got[0] == kSentinel);
        } else if (size == 1) {
            FUZZ_CHECK(n == 0 && got[0] == L'\0');
        } else if (list.size() + 1 <= size) {
            // Whole, with its final NUL (an empty list is two NULs).
            FUZZ_CHECK(n == list.size());
            FUZZ_CHECK(std::wmemcmp(got, list.data(), list.size()) == 0);
            FUZZ_CHECK(got[list.size()] == L'\0');
            if (list.empty())
                FUZZ_CHECK(got[1] == L'\0');
        } else {
            // Cut to size - 2 and ended with two NULs. A key list cut just after a name's
            // NUL ends with that NUL and one more, and leaves the last cell.
            FUZZ_CHECK(n == size - 2);
            FUZZ_CHECK(std::wmemcmp(got, list.data(), size - 2) == 0);
            const bool keysCutAfterName = section && size > 2 && list[size - 3] == L'\0';
            FUZZ_CHECK(got[size - 2] == L'\0' &&
                       got[size - 1] == (keysCutAfterName ? kSentinel : L'\0'));
        }
    }
}

std::wstring readValue(Engine& engine, const wchar_t* section, const wchar_t* key) {
    Array<wchar_t> buffer(8);
    const ULong n = engine.Read(section, key, kDefault, buffer, kFile.c_str());
    FUZZ_CHECK(buffer.Data() != nullptr);
    FUZZ_CHECK(buffer.LengthUsed() >= static_cast<TarvoSDK::ArrayLength>(n) + 1);
    FUZZ_CHECK(buffer.Data()[n] == L'\0');
    std::wstring value(buffer.Data(), n);
    // Lines end at CR and LF, and a NUL ends a line's text: a value holds none of them.
    FUZZ_CHECK(value.find_first_of(std::wstring(L"\r\n\0", 3)) == std::wstring::npos);
    return value;
}

// Everything the engine lists and reads, with the fixed-buffer reads checked on the way when
// `checkFixed` is set.
FileView view(Engine& engine, bool checkFixed) {
    FileView file;
    Array<wchar_t> buffer(8);
    const ULong count = engine.Read(nullptr, nullptr, nullptr, buffer, kFile.c_str());
    file.sections = splitList(buffer, count);
    file.sectionList.assign(buffer.Data(), count);
    if (checkFixed)
        checkFixedList(engine, nullptr, file.sectionList);
    for (const std::wstring& name : file.sections) {
        const bool seen =
            std::any_of(file.distinct.begin(), file.distinct.end(),
                        [&](const SectionView& s) { return EqualFolded(s.name, name); });
        if (seen)
            continue;
        if (file.distinct.size() == kMaxSections)
            break;
        SectionView section;
        section.name = name;
        Array<wchar_t> keys(8);
        const ULong k = engine.Read(name.c_str(), nullptr, L"ignored", keys, kFile.c_str());
        section.keys = splitList(keys, k);
        section.keyList.assign(keys.Data(), k);
        if (checkFixed)
            checkFixedList(engine, name.c_str(), section.keyList);
        for (std::size_t i = 0; i < section.keys.size() && i < kMaxKeys; ++i) {
            section.values.push_back(readValue(engine, name.c_str(), section.keys[i].c_str()));
            if (checkFixed)
                checkFixedValue(engine, name.c_str(), section.keys[i].c_str(),
                                section.values.back());
        }
        file.distinct.push_back(std::move(section));
    }
    // What is absent reads as the default, trailing blanks and quotes removed.
    FUZZ_CHECK(readValue(engine, L"\x01 absent", L"k") == kDefaultRead);
    if (!file.distinct.empty())
        FUZZ_CHECK(readValue(engine, file.distinct[0].name.c_str(), L"\x01 absent") ==
                   kDefaultRead);
    return file;
}

// The text of every line with its line break, so that texts compare across a change of the
// file's encoding (which keeps every line's text).
std::vector<std::wstring> linesOf(const TarvoSDK::ini::Document& document) {
    std::vector<std::wstring> lines;
    for (std::uint32_t i = 0; i < document.Lines().size(); ++i) {
        const TarvoSDK::ini::Line& line = document.Lines()[i];
        std::wstring text;
        TarvoSDK::ini::DecodeAppend(
            document.TextEncoding(),
            std::string_view(document.Bytes()).substr(line.begin, document.LineEnd(i) - line.begin),
            text);
        lines.push_back(std::move(text));
    }
    return lines;
}

std::wstring textOf(const TarvoSDK::ini::Document& document) {
    std::wstring text;
    for (const std::wstring& line : linesOf(document))
        text += line;
    return text;
}

std::size_t lineBreaks(std::wstring_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }));
}

// After a write: the text differs in one place, which lies inside one old line (a value
// replaced, "=value" added to a line without "=") or between lines (new lines added: a key, or
// a header and a key, with their line breaks).
void checkWriteIsLocal(const std::wstring& before, const std::wstring& after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::wstring_view removed =
        std::wstring_view(before).substr(prefix, before.size() - prefix - suffix);
    const std::wstring_view added =
        std::wstring_view(after).substr(prefix, after.size() - prefix - suffix);
    FUZZ_CHECK(lineBreaks(removed) == 0);
    // At most three breaks of up to two characters: one that ends the old last line, one
    // after each of a new header and key.
    FUZZ_CHECK(lineBreaks(added) <= 6);
}

// After a delete: the new text is the old one without some whole lines of the deleted key.
void checkDeleteIsLocal(const TarvoSDK::ini::Document& before, const std::wstring& after,
                        const std::wstring& key) {
    const std::vector<std::wstring> old = linesOf(before);
    std::size_t at = 0;
    std::wstring scratch;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (after.compare(at, old[i].size(), old[i]) == 0) {
            at += old[i].size();
            continue;
        }
        // A line that went must be a line of the key.
        FUZZ_CHECK(EqualFolded(before.NameOf(static_cast<std::uint32_t>(i), scratch), key));
    }
    FUZZ_CHECK(at == after.size());
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return EqualFolded(a, b);
}

// The listed keys after the edit: those of before, with (set) at most one more of the key, or
// (delete) without any line of it.
void checkKeyList(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after,
                  const std::wstring& key, bool deleted) {
    std::vector<std::wstring> expected;
    for (const std::wstring& name : before) {
        if (!(deleted && sameName(name, key)))
            expected.push_back(name);
    }
    if (after == expected)
        return;
    FUZZ_CHECK(!deleted && after.size() == expected.size() + 1);
    // One more line of the key: a line without "=" that the write gave a value.
    bool skipped = false;
    std::size_t j = 0;
    for (const std::wstring& name : after) {
        if (j < expected.size() && name == expected[j]) {
            ++j;
        } else {
            FUZZ_CHECK(!skipped && sameName(name, key));
            skipped = true;
        }
    }
}

const SectionView* find(const FileView& file, const std::wstring& name) {
    for (const SectionView& section : file.distinct) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo_fuzz::FuzzInput input(data, size);
    const std::uint8_t choices = input.Byte();
    const std::uint8_t sectionChoice = input.Byte();
    const std::uint8_t keyChoice = input.Byte();
    std::string bytes = input.RestAsBytes();

    // The text conventions of either platform, whichever this one is.
    const TarvoSDK::os::TextConventions conventions =
        (choices & 1) ? TarvoSDK::os::TextConventions{true, true, true}
                      : TarvoSDK::os::TextConventions{false, false, false};
    const bool deleting = (choices & 2) != 0;
    const std::wstring value = (choices & 4) ? L"v\u00E4\u20AC" : L"value";

    tarvo_fuzz::MemoryFileSystem files;
    files.Set(kFile, bytes);
    Engine engine(files, {}, conventions);
    const FileView before = view(engine, true);
    // Read twice: the second time from the cache, which must agree.
    FUZZ_CHECK(engine.Counters().parses == 1);
    const FileView cached = view(engine, false);
    FUZZ_CHECK(cached.sectionList == before.sectionList && cached.distinct == before.distinct);
    FUZZ_CHECK(engine.Counters().loads == 1);

    const std::size_t s = sectionChoice % (before.distinct.size() + 1);
    const std::wstring section = s < before.distinct.size() ? before.distinct[s].name : L"Fuzz";
    const SectionView* target = find(before, section);
    std::wstring key = L"fuzzkey";
    if (target && !target->keys.empty()) {
        const std::size_t k = keyChoice % (target->keys.size() + 1);
        if (k < target->keys.size())
            key = target->keys[k];
    }

    const int written = engine.Write(section.c_str(), key.c_str(),
                                     deleting ? nullptr : value.c_str(), kFile.c_str());
    const std::string& now = *files.Get(kFile);
    if (key[0] == L'[') {
        // A key that would read as a header is refused.
        FUZZ_CHECK(written == 0 && now == bytes);
        return 0;
    }
    // A character beyond ASCII may not fit the file's encoding, nor the new-file encoding.
    if (!deleting && (choices & 4) && written == 0) {
        FUZZ_CHECK(now == bytes);
        return 0;
    }
    FUZZ_CHECK(written == 1);

    // The engine that wrote (its cache) and a fresh one (the bytes) agree.
    Engine fresh(files, {}, conventions);
    const FileView after = view(fresh, false);
    const FileView afterCached = view(engine, false);
    FUZZ_CHECK(afterCached.sectionList == after.sectionList &&
               afterCached.distinct == after.distinct);

    // (The section may be listed beyond the sections viewed.)
    const bool existed =
        std::any_of(before.sections.begin(), before.sections.end(),
                    [&](const std::wstring& name) { return sameName(name, section); });
    std::vector<std::wstring> sections = before.sections;
    if (!existed && !deleting)
        sections.push_back(section);
    FUZZ_CHECK(after.sections == sections);
    for (const SectionView& old : before.distinct) {
        const SectionView* current = find(after, old.name);
        FUZZ_CHECK(current != nullptr);
        if (!sameName(old.name, section)) {
            FUZZ_CHECK(*current == old);
            continue;
        }
        checkKeyList(old.keys, current->keys, key, deleting);
        for (std::size_t i = 0; i < old.keys.size() && i < kMaxKeys; ++i) {
            if (sameName(old.keys[i], key))
                continue;
            FUZZ_CHECK(readValue(fresh, section.c_str(), old.keys[i].c_str()) == old.values[i]);
        }
    }
    FUZZ_CHECK(readValue(fresh, section.c_str(), key.c_str()) == (deleting ? kDefaultRead : value));

    // Only the lines of the edit changed; the others keep their text and line breaks, also
    // when the file had to move to the new-file encoding to hold the value.
    const auto oldDocument = TarvoSDK::ini::Document::Parse(bytes, conventions);
    const auto newDocument = TarvoSDK::ini::Document::Parse(now, conventions);
    if (deleting)
        checkDeleteIsLocal(*oldDocument, textOf(*newDocument), key);
    else
        checkWriteIsLocal(textOf(*oldDocument), textOf(*newDocument));
    return 0;
}
