// POSIX: the one place where errno values become the IoError of the System.
#pragma once

#include <cerrno>

#include "os/Files.h"

namespace TarvoSDK {
namespace os {
namespace posix {

inline IoError fromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return IoError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return IoError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return IoError::NoSpace;
    case EFBIG:
        return IoError::TooLarge;
    case EISDIR:
        return IoError::NotRegular;
    default:
        return IoError::Other;
    }
}

} // namespace posix
} // namespace os
} // namespace TarvoSDK
