#include "os/LastError.h"

#include <optional>

#include "os/System.h"

namespace TarvoSDK {
namespace os {

LastErrorScope::LastErrorScope() : saved_(Current().ThreadLastError()) {}

LastErrorScope::~LastErrorScope() {
    Current().EndCallLastError(saved_, failed_ ? std::optional<LastError>(error_) : std::nullopt);
}

void LastErrorScope::Report(LastError error) {
    failed_ = true;
    error_ = error;
}

void LastErrorScope::ReportMissingFile(const std::wstring& path) {
    Report(Current().FolderOnPathMissing(path) ? LastError::PathNotFound : LastError::FileNotFound);
}

} // namespace os
} // namespace TarvoSDK
