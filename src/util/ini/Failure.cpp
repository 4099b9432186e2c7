/*
 * Two stateless switches turn a file-system error into a last error in two steps: the first adds
 * whether the file was read or written, and the second needs only the resulting failure.
 */
#include "util/ini/Failure.h"

namespace TarvoSDK {
namespace ini {

// The direction matters in two places, a missing entry and the fallback at the end. NotFound while
// writing becomes FolderMissing and then PathNotFound; while reading it becomes FileMissing and
// then FileNotFound.
Failure FailureOf(os::IoError error, IoDirection direction) {
    const bool reading = direction == IoDirection::Reading;
    switch (error) {
    // None ends as a read or write fault, not as Failure::None, so callers must test for success
    // first.
    case os::IoError::None:
        break;
    case os::IoError::NotFound:
        return reading ? Failure::FileMissing : Failure::FolderMissing;
    case os::IoError::NotRegular:
        return Failure::NotAFile;
    case os::IoError::AccessDenied:
        return Failure::AccessDenied;
    case os::IoError::SharingViolation:
    case os::IoError::Busy: // another program kept the file busy for longer than we wait
        return Failure::SharingViolation;
    case os::IoError::NoSpace:
        return Failure::DiskFull;
    case os::IoError::TooLarge:
        return Failure::FileTooLarge;
    case os::IoError::LockTimeout:
        return Failure::LockTimeout;
    case os::IoError::Other:
        break;
    }
    return reading ? Failure::ReadFault : Failure::WriteFault;
}

os::LastError LastErrorOf(Failure failure) {
    using os::LastError;
    switch (failure) {
    case Failure::NullSection: // as the system's functions give it, also for an existing file
    case Failure::FileMissing:
    case Failure::None:
        return LastError::FileNotFound;
    case Failure::NullFileName:
    case Failure::UnsafeText:
        return LastError::InvalidParameter;
    // An empty name gives the same code as a folder in place of the file, unlike a null name,
    // which is an invalid parameter.
    case Failure::EmptyFileName:
    case Failure::NotAFile:
    case Failure::AccessDenied:
        return LastError::AccessDenied;
    case Failure::CannotEncode:
        return LastError::NoUnicodeTranslation;
    case Failure::FolderMissing:
        return LastError::PathNotFound;
    case Failure::SharingViolation:
        return LastError::SharingViolation;
    case Failure::DiskFull:
        return LastError::DiskFull;
    case Failure::FileTooLarge:
        return LastError::FileTooLarge;
    case Failure::LockTimeout:
        return LastError::Timeout;
    case Failure::ReadFault:
        return LastError::ReadFault;
    case Failure::WriteFault:
        return LastError::WriteFault;
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return LastError::WriteFault;
}

} // namespace ini
} // namespace TarvoSDK
