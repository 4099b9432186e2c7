// The replacement of a file's content, old or new whatever happens: a temporary file beside it,
// flushed, then renamed over it; or, where the rename cannot be used, a rewrite in place
// through a journal (Journal.h).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "os/System.h"
#include "util/ini/replace/ReplaceGate.h"

namespace TarvoSDK {
namespace ini {

// Replaces the content of `target` with `content`. `existing` is the target's status, a full
// one unless the file is known to have a single name (its permissions pass to the new file; a
// file with several links is rewritten in place, so that every name keeps showing it);
// `previous` its current content.
//
// The rename route: temporary file, write, flush, rename, folder flush. The rewrite route,
// taken for a file with several links and when another program keeps the rename from
// happening (Windows): the journal is written and put in place, the file rewritten in place,
// the journal removed. An error means that the old content is in place (every temporary file
// and journal of this write removed). Once the new content is in place, or its journal is
// there for the next writer to finish, the write has succeeded: a failed folder flush or
// status query after that point is no failure. On success `status` describes the new file
// (exists is false when that could not be asked). Renames and rewrites pass through `gate`,
// so that this process's reads do not hold the file open meanwhile; a rewrite waits up to
// `patience` for other programs to let go of the file.
os::IoError ReplaceFile(os::System& system, ReplaceGate& gate, const std::wstring& target,
                        const os::FileStatus& existing, std::string_view content,
                        std::string_view previous, std::chrono::milliseconds patience,
                        os::FileStatus& status);

// Finishes the rewrite in place of a writer that died: with a complete journal of `target`,
// rewrites the file from it; then removes the journal (also a damaged one, or one that names
// another file). Only for a holder of the writer lock of `target`. An error means the journal
// is still there.
os::IoError FinishInterruptedRewrite(os::System& system, ReplaceGate& gate,
                                     const std::wstring& target,
                                     std::chrono::milliseconds patience);

} // namespace ini
} // namespace TarvoSDK
