// POSIX: errno is left as the caller had it; there is no last error to report a reason in.
#include "os/LastError.h"

#include <cerrno>

namespace TarvoSDK {
namespace os {

LastErrorScope::LastErrorScope() : saved_(static_cast<std::uint32_t>(errno)) {}

LastErrorScope::~LastErrorScope() {
    errno = static_cast<int>(saved_);
}

void LastErrorScope::Report(LastError error) {
    failed_ = true;
    error_ = error;
}

void LastErrorScope::ReportMissingFile(const std::wstring&) {
    Report(LastError::FileNotFound);
}

} // namespace os
} // namespace TarvoSDK
