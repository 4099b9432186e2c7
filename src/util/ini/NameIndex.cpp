/*
 * Finds sections by folded name in an open-addressing table, and keeps for each section an atomic
 * pointer to a key table that is built later. The index AddHeader gives a section is what
 * FindSection returns and what picks its place in KeyTables, so Reset must follow the last header.
 * Under FindKey that place goes from null to the address of kSearchedOnce and then to a table,
 * which stays until release. Lookups make these steps by compare-exchange and may run at once;
 * Reset and release free tables and must not overlap them.
 */
#include "util/ini/NameIndex.h"

#include <utility>

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;
using text::FoldedHash;

namespace {

// Grows a table of section + 1 entries to keep it at most half full.
void growIfNeeded(std::vector<std::uint32_t>& slots, const std::vector<Section>& sections) {
    const std::size_t count = sections.size();
    // Counts the section about to be added: with 2 sections in 4 slots, (2 + 1) * 2 = 6 exceeds 4
    // and the table grows to 8. The probe loops of AddHeader and FindSection end only at a match
    // or a free slot, so they rely on this slack.
    if ((count + 1) * 2 <= slots.size())
        return;
    std::size_t size = slots.empty() ? 4 : slots.size() * 2;
    while ((count + 1) * 2 > size)
        size *= 2;
    std::vector<std::uint32_t> grown(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint32_t entry : slots) {
        if (entry == 0)
            continue;
        // The entries are distinct sections, so moving them takes only their stored hashes and no
        // comparison of names.
        std::size_t at = sections[entry - 1].hash & mask;
        while (grown[at] != 0)
            at = (at + 1) & mask;
        grown[at] = entry;
    }
    slots.swap(grown);
}

} // namespace

KeyTables::KeyTables(const KeyTables& other) : count_(other.count_) {
    // Copied in full before any is owned here, so that a failed copy leaves none behind.
    std::vector<std::unique_ptr<KeyTable>> copies(count_);
    for (std::size_t s = 0; s < count_; ++s)
        if (const KeyTable* built = other.Find(static_cast<std::uint32_t>(s)))
            copies[s] = std::make_unique<KeyTable>(*built);
    // The last allocation. A throw after the release() calls below would leak the tables, since a
    // constructor that fails runs no destructor.
    auto tables = count_ > 0 ? std::make_unique<std::atomic<const KeyTable*>[]>(count_) : nullptr;
    // A section searched once in the original counts as searched in the copy (an edit's copy
    // of a document): its next lookup builds the table, as it would have in the original.
    for (std::size_t s = 0; s < count_; ++s) {
        const KeyTable* table = copies[s].release();
        if (!table && other.tables_[s].load(std::memory_order_acquire) == &kSearchedOnce)
            table = &kSearchedOnce;
        tables[s].store(table, std::memory_order_relaxed);
    }
    tables_ = std::move(tables);
}

KeyTables& KeyTables::operator=(const KeyTables& other) {
    if (this != &other) {
        // A throw while copying leaves this object as it was. After the swaps the old tables
        // belong to `copy`, whose destructor frees them.
        KeyTables copy(other);
        std::swap(count_, copy.count_);
        std::swap(tables_, copy.tables_);
    }
    return *this;
}

KeyTables::~KeyTables() {
    release();
}

// Only its address carries meaning. It is static and shared by all instances, so release must not
// delete it.
const KeyTable KeyTables::kSearchedOnce;

void KeyTables::release() {
    if (tables_)
        for (std::size_t s = 0; s < count_; ++s) {
            const KeyTable* table = tables_[s].exchange(nullptr, std::memory_order_acquire);
            if (table != &kSearchedOnce)
                delete table;
        }
    tables_.reset();
    count_ = 0;
}

void KeyTables::Reset(std::size_t sections) {
    release();
    if (sections > 0)
        tables_ = std::make_unique<std::atomic<const KeyTable*>[]>(sections);
    // Set last, so that a failed allocation leaves a count of 0 and no array.
    count_ = sections;
}

bool KeyTables::FirstSearch(std::uint32_t section) const {
    const KeyTable* expected = nullptr;
    return tables_[section].compare_exchange_strong(
        expected, &kSearchedOnce, std::memory_order_acq_rel, std::memory_order_acquire);
}

const KeyTable& KeyTables::Publish(std::uint32_t section, std::unique_ptr<KeyTable> built) const {
    const KeyTable* expected = tables_[section].load(std::memory_order_acquire);
    // In the place of nothing or of the record of a search; a table in place stays.
    while (expected == nullptr || expected == &kSearchedOnce) {
        // The weak form may fail with `expected` unchanged, hence the loop; a real failure loads
        // what is there. The release half of the ordering makes the table's contents visible to
        // the acquire load in Find.
        if (tables_[section].compare_exchange_weak(expected, built.get(), std::memory_order_acq_rel,
                                                   std::memory_order_acquire))
            return *built.release();
    }
    return *expected; // another thread built it first; ours goes
}

std::size_t KeyTables::Footprint() const {
    std::size_t bytes = count_ * sizeof(std::atomic<const KeyTable*>);
    for (std::size_t s = 0; s < count_; ++s)
        if (const KeyTable* table = Find(static_cast<std::uint32_t>(s)))
            bytes += sizeof(KeyTable) + table->slots.capacity() * sizeof(KeyTable::Slot);
    return bytes;
}

std::uint32_t NameIndex::AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line) {
    growIfNeeded(sectionSlots_, sections_);
    const std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = sectionSlots_[at];
        if (entry == 0) {
            Section section;
            if (spareTaken_ < spare_.size()) {
                section = std::move(spare_[spareTaken_++]);
                // clear() keeps the capacity of both members, which is the point of reuse.
                section.folded.clear();
                section.headerLines.clear();
            }
            section.hash = hash;
            section.folded.reserve(name.size());
            for (const wchar_t c : name)
                section.folded.push_back(Fold(c));
            section.headerLines.push_back(line);
            sections_.push_back(std::move(section));
            // The size after push_back is the index plus one: the first section stores 1 and
            // returns 0, so 0 can mean a free slot.
            sectionSlots_[at] = static_cast<std::uint32_t>(sections_.size());
            return static_cast<std::uint32_t>(sections_.size() - 1);
        }
        Section& existing = sections_[entry - 1];
        if (existing.hash == hash && EqualFolded(existing.folded, name)) {
            existing.headerLines.push_back(line);
            return entry - 1;
        }
    }
}

void NameIndex::ReuseSections(std::vector<Section> sections) {
    spare_ = std::move(sections);
    spareTaken_ = 0;
    sections_.reserve(spare_.size());
}

std::uint32_t NameIndex::FindSection(std::wstring_view name) const {
    // Without slots the mask would wrap to all ones and the probe would read past an empty vector.
    if (sectionSlots_.empty())
        return kNotFound;
    const std::uint32_t hash = FoldedHash(name);
    const std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = sectionSlots_[at];
        if (entry == 0)
            return kNotFound;
        const Section& section = sections_[entry - 1];
        if (section.hash == hash && section.folded.size() == name.size()) {
            // The stored name is folded already: only the given one needs folding.
            std::size_t i = 0;
            while (i < name.size() && Fold(name[i]) == section.folded[i])
                ++i;
            if (i == name.size())
                return entry - 1;
        }
    }
}

std::size_t NameIndex::Footprint() const {
    std::size_t bytes = sectionSlots_.capacity() * 4 + keyTables_.Footprint();
    for (const Section& section : sections_)
        bytes += sizeof(Section) + section.folded.capacity() * sizeof(wchar_t) +
                 section.headerLines.capacity() * 4;
    return bytes;
}

} // namespace ini
} // namespace TarvoSDK
