#include "util/ini/NameIndex.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;
using text::FoldedHash;

void NameIndex::Reserve(std::size_t lines) {
    std::size_t slots = 16;
    while (slots < 2 * (lines + 1) && slots < (std::size_t(1) << 24))
        slots *= 2;
    keySlots_.assign(slots, 0);
}

std::uint32_t NameIndex::AddHeader(std::wstring_view name, std::uint32_t hash, std::uint32_t line) {
    growIfNeeded(sectionSlots_, sections_.size(),
                 [&](std::uint32_t s) { return sections_[s].hash; });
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
    std::size_t bytes = sectionSlots_.capacity() * 4 + keySlots_.capacity() * 4;
    for (const Section& section : sections_)
        bytes += sizeof(Section) + section.folded.capacity() * sizeof(wchar_t) +
                 section.headerLines.capacity() * 4;
    return bytes;
}

} // namespace ini
} // namespace TarvoSDK
