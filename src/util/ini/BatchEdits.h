// A batch of edits: puts and deletes of keys and sections, in any mix, applied to a document in
// one pass. The result is the document that the same edits give one after the other through
// ApplyEdit (Edits.h), built once: the changes are first reduced to what each key and section
// ends up as, then every touched line is spliced in one copy of the bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "util/ini/Document.h"
#include "util/ini/Edits.h"

namespace TarvoSDK {
namespace ini {

// One change of a batch, with the text it owns (the fields as EditRequest has them).
struct Change {
    EditRequest::Kind kind = EditRequest::Kind::SetValue;
    std::wstring section;
    std::wstring key;
    std::wstring value;
    std::wstring sectionSpelling;
    std::wstring keySpelling;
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
