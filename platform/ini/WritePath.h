// The atomic replacement of a file: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/FileSystem.h"

namespace TarvoSDK {
namespace ini {

// Replaces `target` with `content`. The first failing step ends the write: the temporary file
// is removed and the old file is left as it was. `existing` is the target's status (its
// permissions pass to the new file); `previous` its current content. On success `status`
// describes the new file.
os::IoError ReplaceFile(os::FileSystem& files, const std::wstring& target,
                        const os::FileStatus& existing, std::string_view content,
                        std::string_view previous, os::FileStatus& status);

} // namespace ini
} // namespace TarvoSDK
