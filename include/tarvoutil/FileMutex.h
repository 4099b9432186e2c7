// TarvoSDK::Util::FileMutexObject: a cross-process lock named after a file path.
#pragma once

#include "tarvoutil/Export.h"
#include "tarvoutil/Types.h"

namespace TarvoSDK {
namespace Util {

// Holds the lock for `filePath` from construction to destruction: one lock for every spelling
// of the path, in every process. The lock never creates, opens or locks the file itself, so the
// file may be renamed while the lock is held; on POSIX it keeps a hidden lock file beside it
// (".NAME.mutex"), and is not acquired where that cannot be made (a folder that may not be
// written). A timeout of 0xFFFFFFFF waits without limit; any other waits at most that many
// milliseconds. A holder that dies releases the lock. Not reentrant: a second object for the
// same path waits, also in the same thread.
class TARVOUTIL_API FileMutexObject {
public:
    static constexpr ULong kWaitForever = 0xFFFFFFFFu;

    FileMutexObject(const wchar_t* filePath, ULong timeoutMilliseconds);
    ~FileMutexObject();
    FileMutexObject(const FileMutexObject&) = delete;
    FileMutexObject& operator=(const FileMutexObject&) = delete;

    // True when the lock was acquired (false after a timeout, for a null path, and where no lock
    // can be made).
    bool IsLocked() const;

private:
    class Impl;
    Impl* impl_;
};

} // namespace Util
} // namespace TarvoSDK
