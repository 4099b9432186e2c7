#include "util/ini/BatchEdits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {
namespace {

std::wstring folded(std::wstring_view name) {
    std::wstring out(name);
    for (wchar_t& c : out)
        c = text::Fold(c);
    return out;
}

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
    const std::wstring* value = nullptr; // none: the key is deleted or only looked at
    std::size_t change = kNoChange;      // the put that gave the value
    std::uint64_t order = 0;             // new lines are added in the order their keys got a value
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
    std::unordered_map<std::wstring, std::size_t> keyIndex; // folded name -> keys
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
            section.keyIndex.clear();
            return;
        case EditRequest::Kind::DeleteKey: {
            KeyPlan& key = keyOf(section, change.key);
            key.value = nullptr;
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
            if (!key.value) {
                key.spelling = spellingOf(change.key, change.keySpelling);
                key.order = ++counter_;
            }
            key.value = &change.value;
            key.change = index;
            return;
        }
        }
    }

    static std::wstring_view spellingOf(const std::wstring& name, const std::wstring& spelling) {
        return spelling.empty() ? name : spelling;
    }

    SectionPlan& sectionOf(const std::wstring& name) {
        // Changes of one section tend to come together: the last one found is tried first.
        if (last_ < sections_.size() && sections_[last_].name == name)
            return sections_[last_];
        auto [at, inserted] = sectionIndex_.try_emplace(folded(name), sections_.size());
        if (inserted) {
            sections_.emplace_back();
            sections_.back().name = name;
            sections_.back().inFile = document_.FindSection(name) != kNotFound;
        }
        last_ = at->second;
        return sections_[at->second];
    }

    static KeyPlan& keyOf(SectionPlan& section, const std::wstring& name) {
        auto [at, inserted] = section.keyIndex.try_emplace(folded(name), section.keys.size());
        if (inserted) {
            section.keys.emplace_back();
            section.keys.back().name = name;
        }
        return section.keys[at->second];
    }

    const Document& document_;
    std::vector<SectionPlan> sections_;
    std::unordered_map<std::wstring, std::size_t> sectionIndex_;
    std::size_t last_ = kNoChange; // the section of the last change
    std::uint64_t counter_ = 0;
};

struct Splice {
    std::uint64_t begin;
    std::uint64_t end;
    std::string bytes;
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
            if (!key.value)
                continue;
            const std::uint32_t line =
                key.removeExisting ? kNotFound : document_.FindKey(found, key.name, scratch);
            if (line == kNotFound) {
                newKeys.push_back(&key);
            } else if (!replaceValue(line, *key.value)) {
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
        Splice splice{at, at, {}};
        for (const KeyPlan* key : newKeys) {
            if (!appendLine(NewKeyLine(key->spelling, *key->value), splice.bytes)) {
                refused = key->change;
                return false;
            }
        }
        splices_.push_back(std::move(splice));
        return true;
    }

    // Every key line of the deleted keys, in every block of the section.
    void removeKeys(const SectionPlan& section, const std::vector<std::uint32_t>& headers) {
        if (std::none_of(section.keys.begin(), section.keys.end(),
                         [](const KeyPlan& key) { return key.removeExisting; }))
            return;
        std::wstring scratch;
        for (const std::uint32_t header : headers) {
            const std::uint32_t end = document_.BlockEnd(header);
            for (std::uint32_t i = header + 1; i < end; ++i) {
                if (!isKeyLine(document_.Lines()[i].kind))
                    continue;
                const auto key = section.keyIndex.find(folded(document_.NameOf(i, scratch)));
                if (key != section.keyIndex.end() && section.keys[key->second].removeExisting)
                    removeLines(i, i + 1);
            }
        }
    }

    void removeLines(std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t i = first; i < end; ++i)
            removed_.insert(i);
        splices_.push_back({document_.Lines()[first].begin, document_.LineEnd(end - 1), {}});
    }

    bool replaceValue(std::uint32_t line, const std::wstring& value) {
        std::wstring& old = lineText_;
        document_.LineText(line, old);
        const std::wstring text = WithValue(old, value);
        if (text == old)
            return true;
        const Line& at = document_.Lines()[line];
        Splice splice{at.begin, at.begin + document_.LineBytes(line).size(), {}};
        if (!EncodeAppend(document_.TextEncoding(), text, splice.bytes))
            return false;
        replaced_.push_back({line, splice.bytes.size()});
        splices_.push_back(std::move(splice));
        return true;
    }

public:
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
    bool addSection(const SectionPlan& section, std::size_t& refused) {
        std::wstring header = L"[";
        header.append(section.spelling);
        header.push_back(L']');
        const std::uint64_t end = document_.Bytes().size();
        Splice splice{end, end, {}};
        if (!appendLine(header, splice.bytes)) {
            refused = section.headerChange;
            return false;
        }
        std::vector<const KeyPlan*> keys;
        for (const KeyPlan& key : section.keys) {
            if (key.value)
                keys.push_back(&key);
        }
        std::sort(keys.begin(), keys.end(),
                  [](const KeyPlan* a, const KeyPlan* b) { return a->order < b->order; });
        for (const KeyPlan* key : keys) {
            if (!appendLine(NewKeyLine(key->spelling, *key->value), splice.bytes)) {
                refused = key->change;
                return false;
            }
        }
        splices_.push_back(std::move(splice));
        return true;
    }

    // A new line and its break, as the system's functions end lines, also at the end.
    bool appendLine(std::wstring_view line, std::string& out) const {
        if (!EncodeAppend(document_.TextEncoding(), line, out))
            return false;
        out.append(lineBreak_);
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
            return s.begin == size && s.end == size && !s.bytes.empty();
        });
        if (atEnd == splices_.end())
            return;
        const auto& lines = document_.Lines();
        const auto lastLine = static_cast<std::uint32_t>(lines.size() - 1);
        if (!lines.empty() && lines.back().breakBytes == 0 && removed_.count(lastLine) == 0)
            atEnd->bytes.insert(0, lineBreak_);
        std::string replacement;
        const std::size_t stray = IncompleteTail(document_, replacement);
        const bool tailTouched = std::any_of(splices_.begin(), atEnd,
                                             [&](const Splice& s) { return s.end > size - stray; });
        if (stray != 0 && !tailTouched) {
            atEnd->begin = size - stray;
            atEnd->bytes.insert(0, replacement);
        }
    }

    std::string applied() const {
        const std::string& bytes = document_.Bytes();
        std::string out;
        out.reserve(bytes.size() + 64 * splices_.size());
        std::uint64_t at = 0;
        for (const Splice& s : splices_) {
            out.append(bytes, at, s.begin - at);
            out.append(s.bytes);
            at = s.end;
        }
        out.append(bytes, at, std::string::npos);
        return out;
    }

    const Document& document_;
    const std::string lineBreak_;
    std::vector<Splice> splices_;
    std::vector<Document::ChangedLine> replaced_;
    std::unordered_set<std::uint32_t> removed_;
    std::wstring lineText_; // the old text of a line whose value changes, reused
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
