// Stage three of the INI engine: the name index, hash tables of a document's sections and of
// the keys of each, with case folded as the Windows profile functions fold it
// (rules/CaseFold.h), so that a lookup takes constant time. All headers of one name form one
// logical section; the first line of a key's name in a section is the key.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/CaseFold.h"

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

// The keys of one section: an open-addressing table at most half full, of line + 1 (0: free)
// and the folded hash of the line's name.
struct KeyTable {
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    std::vector<Slot> slots; // a power of two in size, or empty for a section without keys

    // The size of a table for `keys` keys: at most half full, or three quarters up to 16 slots,
    // which fit in two cache lines, so that a longer probe there costs next to nothing.
    static std::size_t SizeFor(std::size_t keys) {
        std::size_t size = 2;
        while (size < (size <= kDenseSlots ? keys + (keys + 2) / 3 : 2 * keys))
            size *= 2;
        return size;
    }
    static constexpr std::size_t kDenseSlots = 16;

    // Adds key line `line` with name hash `hash` unless `sameName(other)` finds a line of the
    // same hash already there (the first line of a name wins). The table must have room.
    template <typename SameName>
    void Add(std::uint32_t line, std::uint32_t hash, SameName sameName);
};

// One key table per section, each null until it is built; owns the tables. A copy holds copies
// of the tables built so far.
class KeyTables {
public:
    KeyTables() = default;
    KeyTables(const KeyTables& other);
    KeyTables& operator=(const KeyTables& other);
    ~KeyTables();

    // Room for `sections` tables, none built.
    void Reset(std::size_t sections);
    // The table of `section`, null while none was published.
    const KeyTable* Find(std::uint32_t section) const {
        const KeyTable* table = tables_[section].load(std::memory_order_acquire);
        return table == &kSearchedOnce ? nullptr : table;
    }
    // Records a search of `section` without a table; true when it is the section's first.
    bool FirstSearch(std::uint32_t section) const;
    // Publishes `built` as the table of `section` unless another thread was first; returns the
    // one in place.
    const KeyTable& Publish(std::uint32_t section, std::unique_ptr<KeyTable> built) const;
    // Bytes of the tables built so far and of their room.
    std::size_t Footprint() const;

private:
    void release();

    // In the place of a section's table: the section was searched once, without one.
    static const KeyTable kSearchedOnce;

    std::size_t count_ = 0;
    std::unique_ptr<std::atomic<const KeyTable*>[]> tables_;
};

// The section table is built with the document. The first lookup in a section reads the
// section's key lines in turn, and the second builds its key table from them: opening a file
// for one key hashes no key names and keeps no table (the scan costs less than hashing every
// name for the table would), and a table stays small and near the lines it points to. Tables
// are published atomically, so that threads sharing a document may look up keys at once.
class NameIndex {
public:
    // Adds the header at line `line` with `name` (its hash `hash`); returns its logical section.
    std::uint32_t AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line);
    // Sections of a replaced index whose names and header lists the next sections added fill
    // in order, in place of new blocks; what is left over goes at Seal.
    void ReuseSections(std::vector<Section> sections);
    // The sections, for ReuseSections of the next index; the index is left without them.
    std::vector<Section> TakeSections() { return std::move(sections_); }
    // After the last header: makes room for the sections' key tables.
    void Seal() {
        spare_ = std::vector<Section>();
        keyTables_.Reset(sections_.size());
    }

    // The logical section of a name (compared folded); kNotFound when absent.
    std::uint32_t FindSection(std::wstring_view name) const;

    // The key line of `section` whose name is `key`: a line of the same hash for which
    // `matches(line)` is true; kNotFound when absent. The first lookup of a section answers
    // `scan()` (the first key line of the name, in file order); a later one builds the
    // section's table (a KeyTable) with `build()` when it has none yet.
    template <typename Matches, typename Build, typename Scan>
    std::uint32_t FindKey(std::uint32_t section, std::wstring_view key, Matches matches,
                          Build build, Scan scan) const;

    const std::vector<Section>& Sections() const { return sections_; }

    // Bytes of the index's memory.
    std::size_t Footprint() const;

private:
    std::vector<Section> sections_;
    std::vector<Section> spare_; // from ReuseSections, taken from the front
    std::size_t spareTaken_ = 0;
    // Open-addressing table of section + 1 (0: free).
    std::vector<std::uint32_t> sectionSlots_;
    KeyTables keyTables_;
};

template <typename SameName>
void KeyTable::Add(std::uint32_t line, std::uint32_t hash, SameName sameName) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.entry == 0) {
            slot.entry = line + 1;
            slot.hash = hash;
            return;
        }
        if (slot.hash == hash && sameName(slot.entry - 1))
            return;
    }
}

template <typename Matches, typename Build, typename Scan>
std::uint32_t NameIndex::FindKey(std::uint32_t section, std::wstring_view key, Matches matches,
                                 Build build, Scan scan) const {
    if (section == kNotFound)
        return kNotFound;
    const KeyTable* built = keyTables_.Find(section);
    if (built == nullptr) {
        if (keyTables_.FirstSearch(section))
            return scan();
        built = keyTables_.Find(section); // another thread's, if it was first
    }
    const KeyTable& table = built != nullptr
                                ? *built
                                : keyTables_.Publish(section, std::make_unique<KeyTable>(build()));
    if (table.slots.empty())
        return kNotFound;
    const std::uint32_t hash = text::FoldedHash(key);
    const std::size_t mask = table.slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const KeyTable::Slot& slot = table.slots[at];
        if (slot.entry == 0)
            return kNotFound;
        if (slot.hash == hash && matches(slot.entry - 1))
            return slot.entry - 1;
    }
}

} // namespace ini
} // namespace TarvoSDK
