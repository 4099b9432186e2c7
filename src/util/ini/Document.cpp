#include "util/ini/Document.h"

#include <algorithm>
#include <cstring>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {

using text::EqualFolded;
using text::Fold;
using text::FoldedHash;
using text::FoldedHashOf;
namespace {

std::uint32_t keySlotHash(std::uint32_t section, std::uint32_t nameHash) {
    std::uint32_t h = nameHash ^ (section * 0x9E3779B1u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Grows a table of index + 1 entries to keep it at most half full.
template <typename HashOf>
void growIfNeeded(std::vector<std::uint32_t>& slots, std::size_t count, HashOf hashOf) {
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

} // namespace

std::shared_ptr<const Document> Document::Parse(std::string bytes, Encoding encoding,
                                                const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = encoding;
    document->bytes_ = std::move(bytes);
    document->index(conventions);
    return document;
}

std::shared_ptr<const Document> Document::Parse(std::string bytes,
                                                const os::TextConventions& conventions) {
    const Encoding encoding = DetectEncoding(bytes, conventions);
    return Parse(std::move(bytes), encoding, conventions);
}

std::shared_ptr<const Document> Document::Empty(const os::TextConventions& conventions) {
    auto document = std::make_shared<Document>();
    document->encoding_ = conventions.newFileUtf16 ? Encoding::Utf16Le : Encoding::Utf8;
    document->bytes_ = std::string(ByteOrderMark(document->encoding_));
    document->newLine_ = conventions.crlf ? LineBreak::CrLf : LineBreak::Lf;
    return document;
}

void Document::index(const os::TextConventions& conventions) {
    const std::size_t unit = UnitBytes(encoding_);
    const bool bigEndian = encoding_ == Encoding::Utf16Be;
    const char* p = bytes_.data();
    const std::size_t n = bytes_.size();
    // The code unit at byte offset i (UTF-16: only whether it is CR or LF matters here).
    const auto unitAt = [&](std::size_t i) -> unsigned {
        if (unit == 1)
            return static_cast<unsigned char>(p[i]);
        const unsigned char a = static_cast<unsigned char>(p[i]);
        const unsigned char b = static_cast<unsigned char>(p[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    bool breakSeen = false;
    newLine_ = conventions.crlf ? LineBreak::CrLf : LineBreak::Lf;
    // The tables sized once for the file's lines (one per LF, and one more), so that they
    // neither move while they fill nor keep the spare room that doubling leaves. A file that
    // breaks its lines with CR alone is estimated at some 24 bytes a line.
    std::size_t breaks = 0;
    if (unit == 1) {
        breaks = static_cast<std::size_t>(std::count(p + ContentStart(), p + n, '\n'));
    } else {
        for (std::size_t i = ContentStart(); i + 1 < n; i += 2)
            breaks += unitAt(i) == '\n';
    }
    const std::size_t lines = breaks > 0 ? breaks + 1 : n / 24 + 1;
    lines_.reserve(lines);
    // The key table at most half full for as many keys as lines, so that it seldom grows.
    std::size_t slots = 16;
    while (slots < 2 * (lines + 1) && slots < (std::size_t(1) << 24))
        slots *= 2;
    keySlots_.assign(slots, 0);

    std::wstring text;
    std::wstring name;
    std::wstring scratch;
    std::uint32_t current = kNoSection;
    std::size_t pos = ContentStart();
    const std::size_t last = n - (n - pos) % unit; // a stray byte belongs to the last line
    while (pos < n) {
        std::size_t end = pos;
        unsigned high = 0;
        if (unit == 1) {
            // Eight bytes at a time while none of them is CR or LF, noting any byte >= 0x80.
            constexpr std::uint64_t kOnes = 0x0101010101010101ull;
            constexpr std::uint64_t kHighs = 0x8080808080808080ull;
            std::uint64_t words = 0;
            for (; end + 8 <= n; end += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, p + end, 8);
                const std::uint64_t lf = word ^ (kOnes * '\n');
                const std::uint64_t cr = word ^ (kOnes * '\r');
                if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs)
                    break;
                words |= word;
            }
            high = (words & kHighs) ? 0x80 : 0;
            for (; end < n; ++end) {
                const auto c = static_cast<unsigned char>(p[end]);
                if (c == '\n' || c == '\r')
                    break;
                high |= c;
            }
        } else {
            while (end < last && unitAt(end) != '\n' && unitAt(end) != '\r')
                end += 2;
            if (end >= last)
                end = n;
        }
        std::size_t breakBytes = 0;
        if (end < n) {
            const bool cr = unitAt(end) == '\r';
            breakBytes = unit;
            if (cr && end + 2 * unit <= last && unitAt(end + unit) == '\n')
                breakBytes = 2 * unit;
            if (!breakSeen) {
                breakSeen = true;
                newLine_ = breakBytes == 2 * unit ? LineBreak::CrLf
                           : cr                   ? LineBreak::Cr
                                                  : LineBreak::Lf;
            }
        }
        Line line;
        line.begin = pos;
        line.length = end - pos;
        line.breakBytes = static_cast<std::uint8_t>(breakBytes);
        LineKind kind = LineKind::Blank;
        std::uint32_t hash = 0;
        if (unit == 1 && high < 0x80) {
            // Plain ASCII reads the same in every byte encoding: parsed without decoding.
            const auto parts = ParseLineOf<char>(std::string_view(p + pos, end - pos));
            kind = parts.kind;
            line.kind = kind;
            line.spans = line.direct = true;
            line.nameBegin = static_cast<std::uint32_t>(parts.name.data() - (p + pos));
            line.nameLength = static_cast<std::uint32_t>(parts.name.size());
            line.valueBegin = parts.value.empty()
                                  ? 0
                                  : static_cast<std::uint32_t>(parts.value.data() - (p + pos));
            line.valueLength = static_cast<std::uint32_t>(parts.value.size());
            if (kind != LineKind::Blank && kind != LineKind::Comment)
                hash = FoldedHashOf<char>(parts.name);
            if (kind == LineKind::Header)
                name.assign(parts.name.begin(), parts.name.end());
        } else {
            text.clear();
            DecodeAppend(encoding_, std::string_view(p + pos, end - pos), text);
            const LineParts parts = describe(line, text);
            kind = parts.kind;
            if (kind != LineKind::Blank && kind != LineKind::Comment)
                hash = FoldedHash(parts.name);
            if (kind == LineKind::Header)
                name.assign(parts.name);
        }
        const auto number = static_cast<std::uint32_t>(lines_.size());
        if (kind == LineKind::Header) {
            line.hash = hash;
            current = addSection(name, hash);
            sections_[current].copies.push_back(number);
            headers_.push_back(number);
            // The nameless section is left out of the list: an empty name would end it.
            if (!name.empty()) {
                sectionList_.append(name);
                sectionList_.push_back(L'\0');
            }
        }
        line.section = current;
        if (current != kNoSection &&
            (kind == LineKind::Entry || kind == LineKind::Bare || kind == LineKind::Hidden)) {
            line.hash = hash;
            lines_.push_back(line);
            addKey(number, scratch, name);
        } else {
            lines_.push_back(line);
        }
        pos = end + breakBytes;
    }
}

std::uint32_t Document::addSection(std::wstring_view name, std::uint32_t hash) {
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
            sections_.push_back(std::move(section));
            sectionSlots_[at] = static_cast<std::uint32_t>(sections_.size());
            return static_cast<std::uint32_t>(sections_.size() - 1);
        }
        const Section& existing = sections_[entry - 1];
        if (existing.hash == hash && EqualFolded(existing.folded, name))
            return entry - 1;
    }
}

void Document::addKey(std::uint32_t line, std::wstring& scratch, std::wstring& other) {
    growIfNeeded(keySlots_, keyCount_, [&](std::uint32_t l) {
        return keySlotHash(lines_[l].section, lines_[l].hash);
    });
    const Line& added = lines_[line];
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t at = keySlotHash(added.section, added.hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = keySlots_[at];
        if (entry == 0) {
            keySlots_[at] = line + 1;
            ++keyCount_;
            return;
        }
        const Line& earlier = lines_[entry - 1];
        if (earlier.section == added.section && earlier.hash == added.hash &&
            EqualFolded(NameOf(entry - 1, other), NameOf(line, scratch)))
            return; // the first line of a name wins
    }
}

LineParts Document::describe(Line& line, const std::wstring& text) const {
    const LineParts parts = ParseLine(text);
    line.kind = parts.kind;
    line.spans = text.size() < 0xFFFFFFFFu;
    line.direct = line.spans && text.size() * UnitBytes(encoding_) == line.length;
    if (line.spans) {
        line.nameBegin = static_cast<std::uint32_t>(parts.name.data() - text.data());
        line.nameLength = static_cast<std::uint32_t>(parts.name.size());
        line.valueBegin = parts.value.empty()
                              ? 0
                              : static_cast<std::uint32_t>(parts.value.data() - text.data());
        line.valueLength = static_cast<std::uint32_t>(parts.value.size());
    }
    return parts;
}

std::wstring_view Document::span(std::uint32_t number, bool value, std::wstring& scratch) const {
    const Line& line = lines_[number];
    if (!line.spans) {
        LineText(number, scratch);
        const LineParts parts = ParseLine(scratch);
        return value ? parts.value : parts.name;
    }
    const std::uint32_t begin = value ? line.valueBegin : line.nameBegin;
    const std::uint32_t length = value ? line.valueLength : line.nameLength;
    if (line.direct) {
        const std::size_t unit = UnitBytes(encoding_);
        const char* from = bytes_.data() + line.begin + begin * unit;
        if (unit == 1) {
            // Plain ASCII widens as it is, in both byte encodings.
            scratch.resize(length);
            wchar_t* to = scratch.data();
            unsigned high = 0;
            for (std::uint32_t i = 0; i < length; ++i) {
                const auto b = static_cast<unsigned char>(from[i]);
                high |= b;
                to[i] = static_cast<wchar_t>(b);
            }
            if (high < 0x80)
                return scratch;
        }
        // Part of a line reads in the encoding of the whole line (a line of a UTF-8 file that
        // is not valid UTF-8 reads in the ANSI code page, however valid this part may be).
        const Encoding encoding =
            LineEncoding(encoding_, std::string_view(bytes_.data() + line.begin, line.length));
        scratch.clear();
        DecodeAppend(encoding, std::string_view(from, length * unit), scratch);
        return scratch;
    }
    LineText(number, scratch);
    return std::wstring_view(scratch).substr(begin, length);
}

std::wstring_view Document::NameOf(std::uint32_t line, std::wstring& scratch) const {
    return span(line, false, scratch);
}

std::wstring_view Document::ValueOf(std::uint32_t line, std::wstring& scratch) const {
    return span(line, true, scratch);
}

bool Document::keyMatches(std::uint32_t number, std::wstring_view key,
                          std::wstring& scratch) const {
    const Line& line = lines_[number];
    if (line.spans && line.nameLength != key.size())
        return false;
    if (line.direct && UnitBytes(encoding_) == 1) {
        // An ASCII name compares byte by byte, without decoding.
        const char* name = bytes_.data() + line.begin + line.nameBegin;
        std::size_t i = 0;
        for (; i < key.size(); ++i) {
            const auto b = static_cast<unsigned char>(name[i]);
            if (b >= 0x80)
                break;
            if (Fold(static_cast<wchar_t>(b)) != Fold(key[i]))
                return false;
        }
        if (i == key.size())
            return true;
    }
    return EqualFolded(NameOf(number, scratch), key);
}

std::uint32_t Document::FindSection(std::wstring_view name) const {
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

std::uint32_t Document::FindKey(std::uint32_t section, std::wstring_view key,
                                std::wstring& scratch) const {
    if (keySlots_.empty() || section == kNotFound)
        return kNotFound;
    const std::uint32_t hash = FoldedHash(key);
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t at = keySlotHash(section, hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t entry = keySlots_[at];
        if (entry == 0)
            return kNotFound;
        const Line& line = lines_[entry - 1];
        if (line.section == section && line.hash == hash && keyMatches(entry - 1, key, scratch))
            return entry - 1;
    }
}

std::uint32_t Document::CopyEnd(std::uint32_t header) const {
    const auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
    return next == headers_.end() ? static_cast<std::uint32_t>(lines_.size()) : *next;
}

void Document::LineText(std::uint32_t line, std::wstring& out) const {
    out.clear();
    const Line& l = lines_[line];
    DecodeAppend(encoding_, std::string_view(bytes_.data() + l.begin, l.length), out);
}

std::shared_ptr<const Document> Document::WithLineText(std::uint32_t line,
                                                       std::string_view text) const {
    auto copy = std::make_shared<Document>();
    const Line& old = lines_[line];
    copy->encoding_ = encoding_;
    copy->newLine_ = newLine_;
    copy->bytes_.reserve(bytes_.size() - old.length + text.size());
    copy->bytes_.append(bytes_, 0, old.begin);
    copy->bytes_.append(text);
    copy->bytes_.append(bytes_, old.begin + old.length, std::string::npos);
    copy->lines_ = lines_;
    copy->sections_ = sections_;
    copy->headers_ = headers_;
    copy->sectionList_ = sectionList_;
    copy->sectionSlots_ = sectionSlots_;
    copy->keySlots_ = keySlots_;
    copy->keyCount_ = keyCount_;
    Line& changed = copy->lines_[line];
    changed.length = text.size();
    std::wstring decoded;
    DecodeAppend(encoding_, text, decoded);
    copy->describe(changed, decoded);
    const std::uint64_t shift = text.size() - old.length; // modular arithmetic moves both ways
    for (std::size_t i = line + 1; i < copy->lines_.size(); ++i)
        copy->lines_[i].begin += shift;
    return copy;
}

std::size_t Document::Footprint() const {
    std::size_t bytes = sizeof(Document) + bytes_.capacity() + lines_.capacity() * sizeof(Line) +
                        headers_.capacity() * 4 + sectionList_.capacity() * sizeof(wchar_t) +
                        sectionSlots_.capacity() * 4 +
                        keySlots_.capacity() * 4;
    for (const Section& section : sections_)
        bytes += sizeof(Section) + section.folded.capacity() * sizeof(wchar_t) +
                 section.copies.capacity() * 4;
    return bytes;
}

} // namespace ini
} // namespace TarvoSDK
