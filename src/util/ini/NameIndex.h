// Stage three of the INI engine: the name index, hash tables of a document's sections and of
// the keys of each, with case folded as the Windows profile functions fold it
// (rules/CaseFold.h), so that a lookup takes constant time. All headers of one name form one
// logical section; the first line of a key's name in a section is the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/CaseFold.h"
#include "util/ini/LineScanner.h"

namespace TarvoSDK {
namespace ini {

constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

// A logical section: every header of its name, in file order. The lines from one header to the
// next are a block of the section.
struct Section {
    std::wstring folded;                    // the folded name
    std::uint32_t hash = 0;                 // FoldedHash of the name
    std::vector<std::uint32_t> headerLines; // its headers, in file order
};

class NameIndex {
public:
    // Sizes the key table for as many keys as `lines`, so that it seldom grows.
    void Reserve(std::size_t lines);

    // Adds the header at line `line` with `name` (its hash `hash`); returns its logical section.
    std::uint32_t AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line);

    // Adds the key line `line` of `lines` (its section and hash set). A name that the section
    // has already keeps its first line. `nameOf(line, scratch)` gives a line's name.
    template <typename NameOf>
    void AddKey(const std::vector<Line>& lines, std::uint32_t line, NameOf nameOf,
                std::wstring& scratch, std::wstring& other);

    // The logical section of a name (compared folded); kNotFound when absent.
    std::uint32_t FindSection(std::wstring_view name) const;

    // The key line of `section` whose name is `key`: a line of the same hash for which
    // `matches(line)` is true; kNotFound when absent.
    template <typename Matches>
    std::uint32_t FindKey(const std::vector<Line>& lines, std::uint32_t section,
                          std::wstring_view key, Matches matches) const;

    const std::vector<Section>& Sections() const { return sections_; }

    // Bytes of the index's memory.
    std::size_t Footprint() const;

private:
    static std::uint32_t keySlotHash(std::uint32_t section, std::uint32_t nameHash) {
        std::uint32_t h = nameHash ^ (section * 0x9E3779B1u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return h;
    }
    // Grows a table of index + 1 entries to keep it at most half full.
    template <typename HashOf>
    static void growIfNeeded(std::vector<std::uint32_t>& slots, std::size_t count, HashOf hashOf);

    std::vector<Section> sections_;
    // Open-addressing tables of index + 1 (0: free): sections, and key lines.
    std::vector<std::uint32_t> sectionSlots_;
    std::vector<std::uint32_t> keySlots_;
    std::size_t keyCount_ = 0;
};

template <typename HashOf>
void NameIndex::growIfNeeded(std::vector<std::uint32_t>& slots, std::size_t count, HashOf hashOf) {
    if ((count + 1) * 2 <= slots.size())
        return;
    std::size_t size = slots.empty() ? 16 : slots.size() * 2;
    while ((count + 1) * 2 > size)
        size *= 2;
    std::vector<std::uint32_t> grown(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint32_t entry : slots) {
        if (entry == 0)
            continue;
        std::size_t at = hashOf(entry - 1) & mask;
        while (grown[at] != 0)
            at = (at + 1) & mask;
        grown[at] = entry;
    }
    slots.swap(grown);
}

template <typename NameOf>
void NameIndex::AddKey(const std::vector<Line>& lines, std::uint32_t line, NameOf nameOf,
                       std::wstring& scratch, std::wstring& other) {
    growIfNeeded(keySlots_, keyCount_,
                 [&](std::uint32_t l) { return keySlotHash(lines[l].section, lines[l].hash); });
    const Line& added = lines[line];
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t at = keySlotHash(added.section, added.hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = keySlots_[at];
        if (entry == 0) {
            keySlots_[at] = line + 1;
            ++keyCount_;
            return;
        }
        const Line& earlier = lines[entry - 1];
        if (earlier.section == added.section && earlier.hash == added.hash &&
            text::EqualFolded(nameOf(entry - 1, other), nameOf(line, scratch)))
            return; // the first line of a name wins
    }
}

template <typename Matches>
std::uint32_t NameIndex::FindKey(const std::vector<Line>& lines, std::uint32_t section,
                                 std::wstring_view key, Matches matches) const {
    if (keySlots_.empty() || section == kNotFound)
        return kNotFound;
    const std::uint32_t hash = text::FoldedHash(key);
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t at = keySlotHash(section, hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = keySlots_[at];
        if (entry == 0)
            return kNotFound;
        const Line& line = lines[entry - 1];
        if (line.section == section && line.hash == hash && matches(entry - 1))
            return entry - 1;
    }
}

} // namespace ini
} // namespace TarvoSDK
