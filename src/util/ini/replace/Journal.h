// The journal of a rewrite in place. Where a write cannot rename a new file over the old one
// (another program holds the file open on Windows, or the file has several hard links), the
// complete new content is first put beside the file under a fixed name, whole or not at all;
// only then is the file rewritten in place, and the journal is removed once that is done. A
// writer that dies meanwhile leaves the journal: readers of this library read it instead of
// the half-rewritten file, and the next writer finishes the rewrite from it.
//
// A journal is ".<name>.journal" in the folder of the file, holding one header line and the
// content: "tarvo-journal 1 <identity> <length> <checksum>\n". The identity is the file's
// volume and index ("-" when unknown), so that a journal never applies to another file that
// took the name later; the length and an FNV-1a checksum of the content tell a whole journal
// from a damaged one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/System.h"

namespace TarvoSDK {
namespace ini {

// The name of `target`'s journal; the second form builds it in `path`, whose memory it reuses.
std::wstring JournalPathOf(const std::wstring& target);
void JournalPathOf(const std::wstring& target, std::wstring& path);

// The bytes of the journal of `content`, for the file described by `target`.
std::string EncodeJournal(std::string_view content, const os::FileStatus& target);

struct Journal {
    enum class State : std::uint8_t {
        None,     // no journal: no rewrite in place was cut short
        Complete, // the whole content of a rewrite
        Damaged,  // a file of that name that is no whole journal (never applied)
    };
    State state = State::None;
    std::string content;
    bool hasIdentity = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    // True when a complete journal was written for the file that `target` describes (or
    // either identity is unknown).
    bool Describes(const os::FileStatus& target) const;
};

// Decodes journal bytes: Complete with the content, or Damaged.
Journal DecodeJournal(std::string_view bytes);

// Reads the journal of `target`, if there is one.
os::IoError ReadJournal(os::System& system, const std::wstring& target, Journal& journal);

// True when a status query of the name of `target`'s journal shows that none is there; false
// when one is, or when the query could not tell.
bool NoJournalBeside(os::System& system, const std::wstring& target);

} // namespace ini
} // namespace TarvoSDK
