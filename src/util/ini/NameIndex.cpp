#include "util/ini/NameIndex.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;
using text::FoldedHash;

namespace {

// Grows a table of section + 1 entries to keep it at most half full.
void growIfNeeded(std::vector<std::uint32_t>& slots, const std::vector<Section>& sections) {
    const std::size_t count = sections.size();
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
        std::size_t at = sections[entry - 1].hash & mask;
        while (grown[at] != 0)
            at = (at + 1) & mask;
        grown[at] = entry;
    }
    slots.swap(grown);
}

} // namespace

// Delegates to the default constructor, so that tables already copied are freed by the
// destructor when a later copy fails.
NameIndex::NameIndex(const NameIndex& other) : NameIndex() {
    sections_ = other.sections_;
    sectionSlots_ = other.sectionSlots_;
    if (!other.keyTables_)
        return;
    const std::size_t count = sections_.size();
    keyTables_ = std::make_unique<std::atomic<const KeyTable*>[]>(count);
    for (std::size_t s = 0; s < count; ++s) {
        const KeyTable* built = other.keyTables_[s].load(std::memory_order_acquire);
        keyTables_[s].store(built != nullptr ? new KeyTable(*built) : nullptr,
                            std::memory_order_relaxed);
    }
}

NameIndex& NameIndex::operator=(const NameIndex& other) {
    if (this != &other) {
        NameIndex copy(other);
        release();
        sections_.swap(copy.sections_);
        sectionSlots_.swap(copy.sectionSlots_);
        keyTables_.swap(copy.keyTables_);
    }
    return *this;
}

NameIndex::~NameIndex() {
    release();
}

void NameIndex::release() {
    if (!keyTables_)
        return;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        delete keyTables_[s].exchange(nullptr, std::memory_order_acquire);
    keyTables_.reset();
}

std::uint32_t NameIndex::AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line) {
    growIfNeeded(sectionSlots_, sections_);
    const std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = sectionSlots_[at];
        if (entry == 0) {
            Section section;
            section.hash = hash;
            section.folded.reserve(name.size());
            for (const wchar_t c : name)
                section.folded.push_back(Fold(c));
            section.headerLines.push_back(line);
            sections_.push_back(std::move(section));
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

void NameIndex::Seal() {
    release();
    if (!sections_.empty())
        keyTables_ = std::make_unique<std::atomic<const KeyTable*>[]>(sections_.size());
}

const KeyTable& NameIndex::publish(std::uint32_t section, std::unique_ptr<KeyTable> built) const {
    const KeyTable* expected = nullptr;
    if (keyTables_[section].compare_exchange_strong(
            expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *built.release();
    return *expected; // another thread built it first; ours goes
}

std::uint32_t NameIndex::FindSection(std::wstring_view name) const {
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
    std::size_t bytes = sectionSlots_.capacity() * 4;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        bytes += sizeof(Section) + section.folded.capacity() * sizeof(wchar_t) +
                 section.headerLines.capacity() * 4;
        if (keyTables_) {
            bytes += sizeof(std::atomic<const KeyTable*>);
            if (const KeyTable* table = keyTables_[s].load(std::memory_order_acquire))
                bytes += sizeof(KeyTable) + table->slots.capacity() * sizeof(KeyTable::Slot);
        }
    }
    return bytes;
}

} // namespace ini
} // namespace TarvoSDK
