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
    // Its key lines, and where its own table of them lies among the index's key slots.
    std::size_t keyCount = 0;
    std::size_t slotBegin = 0;
    std::size_t slotCount = 0; // a power of two, or 0 for a section without keys
};

// The key tables are built once all lines are known, one table per section in one array, each
// filled from the section's own lines: a table stays small and near the lines it points to,
// where one table for the whole file would miss the processor's caches at every key.
class NameIndex {
public:
    // Adds the header at line `line` with `name` (its hash `hash`); returns its logical section.
    std::uint32_t AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line);

    // Counts a key line of `section`, before BuildKeys.
    void CountKey(std::uint32_t section) { ++sections_[section].keyCount; }

    // Builds the key tables from `lines` (their sections and hashes set) and `headers` (the
    // header lines in file order); `isKey(line)` tells the key lines. A name that a section has
    // more than once keeps its first line. `nameOf(line, scratch)` gives a line's name.
    template <typename IsKey, typename NameOf>
    void BuildKeys(const std::vector<Line>& lines, const std::vector<std::uint32_t>& headers,
                   IsKey isKey, NameOf nameOf);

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
    // Grows a table of index + 1 entries to keep it at most half full.
    template <typename HashOf>
    static void growIfNeeded(std::vector<std::uint32_t>& slots, std::size_t count, HashOf hashOf);

    std::vector<Section> sections_;
    // Open-addressing tables of index + 1 (0: free): sections, and the key lines of every
    // section (each section's in its own range).
    std::vector<std::uint32_t> sectionSlots_;
    std::vector<std::uint32_t> keySlots_;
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

template <typename IsKey, typename NameOf>
void NameIndex::BuildKeys(const std::vector<Line>& lines, const std::vector<std::uint32_t>& headers,
                          IsKey isKey, NameOf nameOf) {
    // Each table at most half full.
    std::size_t total = 0;
    for (Section& section : sections_) {
        section.slotBegin = total;
        section.slotCount = 0;
        if (section.keyCount > 0) {
            section.slotCount = 2;
            while (section.slotCount < 2 * section.keyCount)
                section.slotCount *= 2;
        }
        total += section.slotCount;
    }
    keySlots_.assign(total, 0);
    std::wstring scratch;
    std::wstring other;
    // Block by block in file order, so that each section's lines come in file order.
    for (std::size_t h = 0; h < headers.size(); ++h) {
        const std::uint32_t header = headers[h];
        const std::size_t end = h + 1 < headers.size() ? headers[h + 1] : lines.size();
        const Section& section = sections_[lines[header].section];
        std::uint32_t* slots = keySlots_.data() + section.slotBegin;
        const std::size_t mask = section.slotCount - 1;
        for (std::size_t number = header + 1; number < end; ++number) {
            if (!isKey(number))
                continue;
            const Line& added = lines[number];
            for (std::size_t at = added.hash & mask;; at = (at + 1) & mask) {
                const std::uint32_t entry = slots[at];
                if (entry == 0) {
                    slots[at] = static_cast<std::uint32_t>(number + 1);
                    break;
                }
                if (lines[entry - 1].hash == added.hash &&
                    text::EqualFolded(nameOf(entry - 1, other),
                                      nameOf(static_cast<std::uint32_t>(number), scratch)))
                    break; // the first line of a name wins
            }
        }
    }
}

template <typename Matches>
std::uint32_t NameIndex::FindKey(const std::vector<Line>& lines, std::uint32_t section,
                                 std::wstring_view key, Matches matches) const {
    if (section == kNotFound || sections_[section].slotCount == 0)
        return kNotFound;
    const Section& found = sections_[section];
    const std::uint32_t* slots = keySlots_.data() + found.slotBegin;
    const std::uint32_t hash = text::FoldedHash(key);
    const std::size_t mask = found.slotCount - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = slots[at];
        if (entry == 0)
            return kNotFound;
        if (lines[entry - 1].hash == hash && matches(entry - 1))
            return entry - 1;
    }
}

} // namespace ini
} // namespace TarvoSDK
