// Windows: holds a file open without FILE_SHARE_DELETE, as an editor or a scanner may, so that
// it cannot be renamed or deleted until the holder is destroyed.
#pragma once

#if defined(_WIN32)

#include "platform/win32/WindowsSupport.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {

class HeldOpenFile {
public:
    explicit HeldOpenFile(const fs::path& file)
        : handle_(::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}

    bool held() const { return handle_.valid(); }

private:
    TarvoSDK::os::win32::ScopedHandle handle_;
};

} // namespace tarvo_test

#endif
