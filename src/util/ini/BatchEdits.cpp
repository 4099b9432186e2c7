#include "util/ini/BatchEdits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {
namespace {

// Names of a plan found again without regard to case: an open-addressing table of indexes
// into the plan's own list, by folded hash, so that a lookup makes no folded copy of a name.
class FoldedNames {
public:
    // The index of `name`, whose names `nameOf(index)` gives; kNoChange when it has none.
    template <typename NameOf>
    std::size_t Find(std::wstring_view name, const NameOf& nameOf) const {
        if (slots_.empty())
            return kNoChange;
        const std::uint32_t hash = text::FoldedHash(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.index == kNoChange)
                return kNoChange;
            if (slot.hash == hash && text::EqualFolded(nameOf(slot.index), name))
                return slot.index;
        }
    }
    // As Find; a new name gets the index `next`, and `added` tells which it was.
    template <typename NameOf>
    std::size_t FindOrAdd(std::wstring_view name, std::size_t next, const NameOf& nameOf,
                          bool& added) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const std::uint32_t hash = text::FoldedHash(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.index == kNoChange) {
                slot = {hash, next};
                ++count_;
                added = true;
                return next;
            }
            if (slot.hash == hash && text::EqualFolded(nameOf(slot.index), name)) {
                added = false;
                return slot.index;
            }
        }
    }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::size_t index = kNoChange;
    };

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index == kNoChange)
                continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].index != kNoChange)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two in length, at most half full
    std::size_t count_ = 0;
};

bool isKeyLine(LineKind kind) {
    return kind == LineKind::Entry || kind == LineKind::Bare;
}

// What one key of a section ends up as after the batch. Its texts are those of the changes,
// which outlive the plan.
struct KeyPlan {
    std::wstring_view name;     // trimmed, as the first change of it gave it
    std::wstring_view spelling; // of a new line: the change that gave the key its value last
    // A delete in the batch removes the key's lines that the file has; a later put adds a new
    // line, as one edit after the other would.
    bool removeExisting = false;
    bool hasValue = false; // false: the key is deleted or only looked at
    std::wstring_view value;
    std::size_t change = kNoChange; // the put that gave the value
    std::uint64_t order = 0;        // new lines are added in the order their keys got a value
};

// What one section ends up as.
struct SectionPlan {
    std::wstring_view name;
    std::wstring_view spelling;
    bool inFile = false; // the file has the section
    // A delete of the section in the batch removes its blocks that the file has; a later put
    // adds it anew at the end of the file.
    bool removeExisting = false;
    // A header at the end of the file: the section is new (or was deleted) and a put names it.
    bool added = false;
    std::size_t headerChange = kNoChange;
    std::uint64_t order = 0;
    std::vector<KeyPlan> keys;
    FoldedNames keyNames; // indexes into keys
};

// The net effect of the changes, section by section.
class Plan {
public:
    Plan(const Document& document, const std::vector<Change>& changes) : document_(document) {
        for (std::size_t i = 0; i < changes.size(); ++i)
            add(changes[i], i);
    }

    std::vector<SectionPlan>& Sections() { return sections_; }

private:
    void add(const Change& change, std::size_t index) {
        SectionPlan& section = sectionOf(change.section);
        switch (change.kind) {
        case EditRequest::Kind::DeleteSection:
            section.removeExisting = true;
            section.added = false;
            section.keys.clear();
            section.keyNames.Clear();
            return;
        case EditRequest::Kind::DeleteKey: {
            KeyPlan& key = keyOf(section, change.key);
            key.hasValue = false;
            key.removeExisting = true;
            return;
        }
        case EditRequest::Kind::SetValue: {
            const bool inFile = !section.removeExisting && section.inFile;
            if (!inFile && !section.added) {
                section.added = true;
                section.spelling = spellingOf(change.section, change.sectionSpelling);
                section.headerChange = index;
                section.order = ++counter_;
            }
            KeyPlan& key = keyOf(section, change.key);
            if (!key.hasValue) {
                key.spelling = spellingOf(change.key, change.keySpelling);
                key.order = ++counter_;
            }
            key.hasValue = true;
            key.value = change.value;
            key.change = index;
            return;
        }
        }
    }

    static std::wstring_view spellingOf(std::wstring_view name, std::wstring_view spelling) {
        return spelling.empty() ? name : spelling;
    }

    SectionPlan& sectionOf(std::wstring_view name) {
        // Changes of one section tend to come together: the last one found is tried first.
        if (last_ < sections_.size() && sections_[last_].name == name)
            return sections_[last_];
        bool added = false;
        last_ = sectionNames_.FindOrAdd(
            name, sections_.size(), [&](std::size_t i) { return sections_[i].name; }, added);
        if (added) {
            sections_.emplace_back();
            sections_.back().name = name;
            sections_.back().inFile = document_.FindSection(name) != kNotFound;
        }
        return sections_[last_];
    }

    static KeyPlan& keyOf(SectionPlan& section, std::wstring_view name) {
        bool added = false;
        const std::size_t at = section.keyNames.FindOrAdd(
            name, section.keys.size(), [&](std::size_t i) { return section.keys[i].name; }, added);
        if (added) {
            section.keys.emplace_back();
            section.keys.back().name = name;
        }
        return section.keys[at];
    }

    const Document& document_;
    std::vector<SectionPlan> sections_;
    FoldedNames sectionNames_;     // indexes into sections_
    std::size_t last_ = kNoChange; // the section of the last change
    std::uint64_t counter_ = 0;
};

// A range of the old bytes and what takes its place: a range of the builder's new bytes.
struct Splice {
    std::uint64_t begin;
    std::uint64_t end;
    std::size_t from; // the replacement, in Builder::spliced_
    std::size_t to;
};

// The new bytes of a document under a plan; `refused` names a change whose text the encoding
// cannot hold.
class Builder {
public:
    explicit Builder(const Document& document)
        : document_(document),
          lineBreak_(LineBreakBytes(document.TextEncoding(), document.NewLineBreak())) {}

    // False when a change cannot be encoded; `out` stays empty when nothing changes.
    bool Build(std::vector<SectionPlan>& plan, std::optional<std::string>& out,
               std::size_t& refused) {
        std::vector<const SectionPlan*> added;
        for (const SectionPlan& section : plan) {
            const std::uint32_t found = document_.FindSection(section.name);
            if (found != kNotFound && !editSection(section, found, refused))
                return false;
            if (section.added)
                added.push_back(&section);
        }
        std::sort(added.begin(), added.end(),
                  [](const SectionPlan* a, const SectionPlan* b) { return a->order < b->order; });
        for (const SectionPlan* section : added) {
            if (!addSection(*section, refused))
                return false;
        }
        if (splices_.empty())
            return true;
        finishEnd();
        out = applied();
        return true;
    }

    // The lines whose values changed in place, when that is all that changed (no line added
    // or removed): the new document keeps the old one's index. Empty otherwise.
    std::vector<Document::ChangedLine> OnlyReplacedLines() const {
        if (replaced_.size() != splices_.size())
            return {};
        std::vector<Document::ChangedLine> lines = replaced_;
        std::sort(lines.begin(), lines.end(),
                  [](const Document::ChangedLine& a, const Document::ChangedLine& b) {
                      return a.line < b.line;
                  });
        return lines;
    }

private:
    // The changes to the blocks that the file has of a section: its deletes, the values that
    // change in place and the key lines added after the first block's last key line.
    bool editSection(const SectionPlan& section, std::uint32_t found, std::size_t& refused) {
        const std::vector<std::uint32_t>& headers = document_.Sections()[found].headerLines;
        if (section.removeExisting) {
            for (const std::uint32_t header : headers)
                removeLines(header, document_.BlockEnd(header));
        } else {
            removeKeys(section, headers);
        }
        if (section.added)
            return true;
        std::vector<const KeyPlan*> newKeys;
        std::wstring scratch;
        for (const KeyPlan& key : section.keys) {
            if (!key.hasValue)
                continue;
            const std::uint32_t line =
                key.removeExisting ? kNotFound : document_.FindKey(found, key.name, scratch);
            if (line == kNotFound) {
                newKeys.push_back(&key);
            } else if (!replaceValue(line, key.value)) {
                refused = key.change;
                return false;
            }
        }
        if (newKeys.empty())
            return true;
        std::sort(newKeys.begin(), newKeys.end(),
                  [](const KeyPlan* a, const KeyPlan* b) { return a->order < b->order; });
        const std::uint32_t header = headers.front();
        std::uint32_t last = header;
        for (std::uint32_t i = header + 1; i < document_.BlockEnd(header); ++i) {
            if (isKeyLine(document_.Lines()[i].kind) && removed_.count(i) == 0)
                last = i;
        }
        const std::uint64_t at = document_.LineEnd(last);
        const std::size_t from = spliced_.size();
        for (const KeyPlan* key : newKeys) {
            if (!appendKeyLine(*key)) {
                refused = key->change;
                return false;
            }
        }
        splices_.push_back({at, at, from, spliced_.size()});
        return true;
    }

    // Every key line of the deleted keys, in every block of the section.
    void removeKeys(const SectionPlan& section, const std::vector<std::uint32_t>& headers) {
        if (std::none_of(section.keys.begin(), section.keys.end(),
                         [](const KeyPlan& key) { return key.removeExisting; }))
            return;
        std::wstring scratch;
        const auto nameOf = [&](std::size_t i) { return section.keys[i].name; };
        for (const std::uint32_t header : headers) {
            const std::uint32_t end = document_.BlockEnd(header);
            for (std::uint32_t i = header + 1; i < end; ++i) {
                if (!isKeyLine(document_.Lines()[i].kind))
                    continue;
                const std::size_t key = section.keyNames.Find(document_.NameOf(i, scratch), nameOf);
                if (key != kNoChange && section.keys[key].removeExisting)
                    removeLines(i, i + 1);
            }
        }
    }

    void removeLines(std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t i = first; i < end; ++i)
            removed_.insert(i);
        splices_.push_back({document_.Lines()[first].begin, document_.LineEnd(end - 1),
                            spliced_.size(), spliced_.size()});
    }

    bool replaceValue(std::uint32_t line, std::wstring_view value) {
        if (splitsAsBytes(line))
            return replaceValueInBytes(line, value);
        document_.LineText(line, lineText_);
        WithValue(lineText_, value, newText_);
        if (newText_ == lineText_)
            return true;
        const std::size_t from = spliced_.size();
        if (!EncodeAppend(document_.TextEncoding(), newText_, spliced_))
            return false;
        const std::uint64_t begin = document_.Lines()[line].begin;
        replaced_.push_back({line, spliced_.size() - from});
        splices_.push_back(
            {begin, begin + document_.LineBytes(line).size(), from, spliced_.size()});
        return true;
    }

    // True when a line's bytes split as its text does: plain ASCII in a byte encoding, or
    // valid UTF-8 of a UTF-8 file (its structure is ASCII, and no other character holds an
    // ASCII byte).
    bool splitsAsBytes(std::uint32_t line) const {
        if (document_.Lines()[line].splitWhenRead)
            return true;
        const Encoding encoding = document_.TextEncoding();
        if (!AsciiIsBytes(encoding))
            return false;
        return bytesSplitAsText(document_.LineBytes(line));
    }

    // True when the bytes of a line of this byte-encoded file split as its text does: plain
    // ASCII, or valid UTF-8 of a UTF-8 file.
    bool bytesSplitAsText(std::string_view bytes) const {
        return IsAsciiBytes(bytes) || ReadsAsUtf8(document_.TextEncoding(), bytes);
    }

    // The edit of WithValue on the bytes of a line that splits as them, so that only the
    // value is encoded.
    bool replaceValueInBytes(std::uint32_t line, std::wstring_view value) {
        const std::string_view old = document_.LineBytes(line);
        const BasicLineParts<char> parts = ParseLineOf<char>(old);
        const bool entry = parts.kind == LineKind::Entry;
        const std::size_t from = spliced_.size();
        spliced_.append(old.substr(0, entry ? parts.valueBegin : parts.nameEnd));
        if (!entry)
            spliced_.push_back('=');
        if (!EncodeAppend(document_.TextEncoding(), value, spliced_))
            return false;
        spliced_.append(old.substr(entry ? parts.valueEnd : parts.nameEnd));
        if (std::string_view(spliced_).substr(from) == old) {
            spliced_.resize(from);
            return true;
        }
        const std::uint64_t begin = document_.Lines()[line].begin;
        replaced_.push_back({line, spliced_.size() - from, recordOf(line, from)});
        splices_.push_back({begin, begin + old.size(), from, spliced_.size()});
        return true;
    }

    // The record of a new key line made from the bytes at `from` of `spliced_`, as a parse
    // would split it (when read, from its bytes); none when it must be decoded to be split.
    std::optional<Line> recordOf(std::uint32_t line, std::size_t from) const {
        const std::string_view bytes = std::string_view(spliced_).substr(from);
        if (!AsciiIsBytes(document_.TextEncoding()) || bytes.size() > kMaxOffsetText ||
            bytes.find('\0') != std::string_view::npos || !bytesSplitAsText(bytes))
            return std::nullopt;
        Line record;
        record.begin = document_.Lines()[line].begin;
        record.breakBytes = document_.Lines()[line].breakBytes;
        const std::size_t equals = std::min(bytes.find('='), bytes.size());
        if (!ClassifyUnsplit(bytes, equals, record))
            return std::nullopt;
        return record;
    }

    bool addSection(const SectionPlan& section, std::size_t& refused) {
        newText_.assign(1, L'[');
        newText_.append(section.spelling);
        newText_.push_back(L']');
        const std::uint64_t end = document_.Bytes().size();
        const std::size_t from = spliced_.size();
        if (!appendLine(newText_)) {
            refused = section.headerChange;
            return false;
        }
        std::vector<const KeyPlan*> keys;
        for (const KeyPlan& key : section.keys) {
            if (key.hasValue)
                keys.push_back(&key);
        }
        std::sort(keys.begin(), keys.end(),
                  [](const KeyPlan* a, const KeyPlan* b) { return a->order < b->order; });
        for (const KeyPlan* key : keys) {
            if (!appendKeyLine(*key)) {
                refused = key->change;
                return false;
            }
        }
        splices_.push_back({end, end, from, spliced_.size()});
        return true;
    }

    // The key line that a put adds, built in a reused buffer.
    bool appendKeyLine(const KeyPlan& key) {
        NewKeyLine(key.spelling, key.value, newText_);
        return appendLine(newText_);
    }

    // A new line and its break, as the system's functions end lines, also at the end.
    bool appendLine(std::wstring_view line) {
        if (!EncodeAppend(document_.TextEncoding(), line, spliced_))
            return false;
        spliced_.append(lineBreak_);
        return true;
    }

    // Text added at the end of the file: after a break when the file's last line has none and
    // stays, and in place of an incomplete last code unit (see keepIncompleteTail in Edits.cpp).
    void finishEnd() {
        const std::uint64_t size = document_.Bytes().size();
        std::stable_sort(splices_.begin(), splices_.end(), [](const Splice& a, const Splice& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
        });
        const auto atEnd = std::find_if(splices_.begin(), splices_.end(), [&](const Splice& s) {
            return s.begin == size && s.end == size && s.to != s.from;
        });
        if (atEnd == splices_.end())
            return;
        std::string before;
        const auto& lines = document_.Lines();
        const auto lastLine = static_cast<std::uint32_t>(lines.size() - 1);
        if (!lines.empty() && lines.back().breakBytes == 0 && removed_.count(lastLine) == 0)
            before = lineBreak_;
        std::string replacement;
        const std::size_t stray = IncompleteTail(document_, replacement);
        const bool tailTouched = std::any_of(splices_.begin(), atEnd,
                                             [&](const Splice& s) { return s.end > size - stray; });
        if (stray != 0 && !tailTouched) {
            atEnd->begin = size - stray;
            before.insert(0, replacement);
        }
        if (before.empty())
            return;
        // The text at the end, moved to the end of the new bytes behind what goes before it.
        before.append(spliced_, atEnd->from, atEnd->to - atEnd->from);
        atEnd->from = spliced_.size();
        spliced_.append(before);
        atEnd->to = spliced_.size();
    }

    std::string applied() const {
        const std::string& bytes = document_.Bytes();
        std::string out;
        out.reserve(bytes.size() + spliced_.size());
        std::uint64_t at = 0;
        for (const Splice& s : splices_) {
            out.append(bytes, at, s.begin - at);
            out.append(spliced_, s.from, s.to - s.from);
            at = s.end;
        }
        out.append(bytes, at, std::string::npos);
        return out;
    }

    const Document& document_;
    const std::string lineBreak_;
    std::vector<Splice> splices_;
    std::string spliced_; // the new bytes of every splice, one after the other
    std::vector<Document::ChangedLine> replaced_;
    std::unordered_set<std::uint32_t> removed_;
    std::wstring lineText_; // the old text of a line whose value changes, reused
    std::wstring newText_;  // the new text of a line, reused
};

// The last put of the batch, blamed when the new bytes would not read back in any encoding.
std::size_t lastPut(const std::vector<Change>& changes) {
    for (std::size_t i = changes.size(); i-- > 0;) {
        if (changes[i].kind == EditRequest::Kind::SetValue)
            return i;
    }
    return kNoChange;
}

} // namespace

void ChangeList::Add(const Change& change) {
    if (items_.empty())
        items_.reserve(32);
    Change kept = change;
    // The changes of a batch tend to name one section: its text is kept once.
    const Change* last = items_.empty() ? nullptr : &items_.back();
    kept.section = last && last->section == change.section ? last->section : keep(change.section);
    kept.sectionSpelling = keep(change.sectionSpelling);
    kept.key = keep(change.key);
    kept.value = keep(change.value);
    kept.keySpelling = keep(change.keySpelling);
    items_.push_back(kept);
}

void ChangeList::Clear() {
    items_.clear();
    blocks_.clear();
    free_ = nullptr;
    room_ = 0;
}

std::wstring_view ChangeList::keep(std::wstring_view text) {
    if (text.empty())
        return {};
    if (text.size() > room_) {
        // Blocks grow with the batch, so that a large one takes few of them.
        constexpr std::size_t kFirstBlock = 256;
        constexpr std::size_t kLargestBlock = 16384;
        const std::size_t grown =
            std::min(kLargestBlock, kFirstBlock << std::min<std::size_t>(blocks_.size(), 6));
        const std::size_t length = std::max(grown, text.size());
        blocks_.push_back(std::make_unique<wchar_t[]>(length));
        free_ = blocks_.back().get();
        room_ = length;
    }
    std::copy(text.begin(), text.end(), free_);
    const std::wstring_view kept(free_, text.size());
    free_ += text.size();
    room_ -= text.size();
    return kept;
}

BatchResult ApplyBatch(const Document& document, const std::vector<Change>& changes,
                       const os::TextConventions& conventions) {
    BatchResult result;
    const bool answered =
        InFileOrNewFileEncoding(document, conventions, [&](const Document& current) {
            Plan plan(current, changes);
            std::optional<std::string> bytes;
            Builder builder(current);
            if (!builder.Build(plan.Sections(), bytes, result.refused))
                return false;
            if (!bytes || *bytes == current.Bytes())
                return true;
            const Encoding encoding = current.TextEncoding();
            const std::optional<Encoding> asRead = EncodingAsRead(encoding, *bytes, conventions);
            if (!asRead) {
                result.refused = lastPut(changes);
                return false;
            }
            result.outcome = EditOutcome::Changed;
            const std::vector<Document::ChangedLine> replaced = builder.OnlyReplacedLines();
            result.document = *asRead == encoding && !replaced.empty()
                                  ? current.WithLinesReplaced(std::move(*bytes), replaced)
                                  : Document::Parse(std::move(*bytes), *asRead, conventions);
            result.refused = kNoChange;
            return true;
        });
    if (!answered) {
        result.outcome = EditOutcome::Refused;
        result.document.reset();
    }
    return result;
}

} // namespace ini
} // namespace TarvoSDK
