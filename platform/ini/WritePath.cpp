#include "platform/ini/WritePath.h"

#include <exception>
#include <memory>

namespace TarvoSDK {
namespace ini {

os::IoError ReplaceFile(os::FileSystem& files, ReplaceGate& gate, const std::wstring& target,
                        const os::FileStatus& existing, std::string_view content,
                        std::string_view previous, os::FileStatus& status) {
    std::unique_ptr<os::TempFile> temp;
    if (const os::IoError error = files.CreateTemporary(target, existing, temp);
        error != os::IoError::None)
        return error;
    if (const os::IoError error = temp->Write(content.data(), content.size());
        error != os::IoError::None)
        return error;
    if (const os::IoError error = temp->Flush(); error != os::IoError::None)
        return error;
    {
        const ReplaceGate::Replace replacing(gate);
        if (const os::IoError error = files.Replace(*temp, target, content, previous);
            error != os::IoError::None)
            return error;
    }
    // The new file is in place. Running out of memory from here on does not undo that: the
    // write has happened, with a status that the next call finds out.
    try {
        if (const os::IoError error = files.FlushFolder(target); error != os::IoError::None)
            return error;
        return files.Status(target, os::StatusDetail::Quick, status);
    } catch (const std::exception&) {
        status = os::FileStatus();
        return os::IoError::None;
    }
}

} // namespace ini
} // namespace TarvoSDK
