// The atomic replacement of a file: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "platform/ini/ReplaceGate.h"
#include "platform/os/FileSystem.h"

namespace TarvoSDK {
namespace ini {

// Replaces `target` with `content`: temporary file, write, flush, rename, folder flush. The
// first failing step ends the write; until the rename, a failure removes the temporary file
// and leaves the old file as it was (a failed folder flush comes after the new file is in
// place). `existing` is the target's status (its permissions pass to the new file);
// `previous` its current content. On success `status` describes the new file. The rename
// passes through `gate`, so that this process's reads do not hold the old file open meanwhile.
os::IoError ReplaceFile(os::FileSystem& files, ReplaceGate& gate, const std::wstring& target,
                        const os::FileStatus& existing, std::string_view content,
                        std::string_view previous, os::FileStatus& status);

} // namespace ini
} // namespace TarvoSDK
