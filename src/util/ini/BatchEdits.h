// A batch of edits: puts and deletes of keys and sections, in any mix, applied to a document in
// one pass. The result is the document that the same edits give one after the other through
// ApplyEdit (Edits.h), built once: the changes are first reduced to what each key and section
// ends up as, then every touched line is spliced in one copy of the bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/ini/Document.h"
#include "util/ini/Edits.h"

namespace TarvoSDK {
namespace ini {

// One change of a batch: the fields of an edit, whose texts are views (of a ChangeList's
// blocks, or of the caller's arguments while a call runs).
using Change = EditRequest;

// The changes of a batch and the texts they hold. The texts are copied into blocks that the
// list owns and that never move, so that a change costs no heap block of its own and the
// changes stay plain views, cheap to copy and to sort.
class ChangeList {
public:
    ChangeList() = default;
    // The changes point into the list's own blocks: it is neither copied nor moved.
    ChangeList(const ChangeList&) = delete;
    ChangeList& operator=(const ChangeList&) = delete;
    ChangeList(ChangeList&&) = delete;
    ChangeList& operator=(ChangeList&&) = delete;
    ~ChangeList() = default;

    // Adds `change`, its texts copied into the list.
    void Add(const Change& change);
    const std::vector<Change>& Items() const { return items_; }
    std::size_t Size() const { return items_.size(); }
    // Keeps the first `count` changes; the texts of the others stay until Clear.
    void Truncate(std::size_t count) { items_.resize(count); }
    void Clear();

private:
    std::wstring_view keep(std::wstring_view text);

    std::vector<Change> items_;
    std::vector<std::unique_ptr<wchar_t[]>> blocks_;
    wchar_t* free_ = nullptr; // the unused end of the last block
    std::size_t room_ = 0;    // its length
};

constexpr std::size_t kNoChange = static_cast<std::size_t>(-1);

struct BatchResult {
    EditOutcome outcome = EditOutcome::Unchanged;
    // The edited document (Changed only).
    std::shared_ptr<const Document> document;
    // Refused: the change whose text no encoding of the file can hold.
    std::size_t refused = kNoChange;
};

// Applies `changes` in order to `document`. A character that the file's encoding cannot hold
// moves the whole file to the platform's new-file encoding; Refused when even that cannot.
BatchResult ApplyBatch(const Document& document, const std::vector<Change>& changes,
                       const os::TextConventions& conventions);

} // namespace ini
} // namespace TarvoSDK
