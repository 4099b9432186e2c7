// Stage five of the INI engine: the edits of a document, each named after what it does. A write
// or delete changes the lines it must and keeps every other byte:
//   set value       an existing key's value, in its line; else add key or add section
//   add key         a new key line after the last key line of the section's first block
//   add section     a new header and key line at the end of the file
//   delete key      every line of the key, in every block of its section
//   delete section  every block of the section, header and lines
// A character that the file's encoding cannot hold moves the whole file to the platform's
// new-file encoding first (ToNewFileEncoding).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

// What a write asks of a document, as the profile functions' arguments give it.
struct EditRequest {
    enum class Kind { SetValue, DeleteKey, DeleteSection };
    Kind kind = Kind::SetValue;
    std::wstring_view section; // trimmed
    std::wstring_view key;     // trimmed (not used by DeleteSection)
    std::wstring_view value;   // SetValue only, as it is to be stored
    // SetValue: the names as a new line spells them (the given text without leading blanks,
    // as the Windows profile functions write them); empty means `section` / `key`.
    std::wstring_view sectionSpelling;
    std::wstring_view keySpelling;
};

enum class EditOutcome { Unchanged, Changed, Refused };

struct EditResult {
    EditOutcome outcome = EditOutcome::Unchanged;
    // The edited document (Changed only).
    std::shared_ptr<const Document> document;
};

// Applies `request` to `document`. A character that the file's encoding cannot hold moves the
// whole file to the platform's new-file encoding; Refused when even that cannot hold it.
EditResult ApplyEdit(const Document& document, const EditRequest& request,
                     const os::TextConventions& conventions);

// Parts of the edits that a batch of changes (BatchEdits.h) builds on as well.
// The key line that a write adds, in `line`: `key`, '=', `value`.
void NewKeyLine(std::wstring_view key, std::wstring_view value, std::wstring& line);
// The text of key line `old` with the value `value`, in `text`; its name, spacing and case
// stay, and a line without '=' gets one.
void WithValue(const std::wstring& old, std::wstring_view value, std::wstring& text);
// The bytes at the end of `document` that are an incomplete code unit (0 when none), and in
// `replacement` the bytes of the U+FFFD that text added at the end writes in their place.
std::size_t IncompleteTail(const Document& document, std::string& replacement);

// The same text in the platform's new-file encoding; null when the document is in it already.
std::shared_ptr<const Document> ToNewFileEncoding(const Document& document,
                                                  const os::TextConventions& conventions);

// Runs `attempt` (a callable taking a const Document& and returning true once it has its
// answer) on `document`, and when it fails there, once more on the document moved to the
// new-file encoding. False when neither gave an answer: the edit is refused.
template <typename Attempt>
bool InFileOrNewFileEncoding(const Document& document, const os::TextConventions& conventions,
                             Attempt&& attempt) {
    if (attempt(document))
        return true;
    const std::shared_ptr<const Document> upgraded = ToNewFileEncoding(document, conventions);
    return upgraded && attempt(*upgraded);
}

} // namespace ini
} // namespace TarvoSDK
