// Platform differences that tests need, kept here so that test files stay free of platform
// conditionals: which platform runs, how a child finds shared libraries in a given folder, and
// how to make the rename of a file fail.
#pragma once

#include <optional>
#include <string>

#include "os/System.h"
#include "tests/support/TestSupport.h"

#if defined(_WIN32)
#include "os/win32/WindowsSupport.h"
#endif

namespace tarvo_test {

#if defined(_WIN32)
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

// The environment change that makes a child load shared libraries from `folder` before any
// other place that it would search otherwise (Windows: PATH, after the program's own folder;
// Linux: LD_LIBRARY_PATH, which comes before a program's run path).
inline EnvChange LibrarySearchPathFirst(const fs::path& folder) {
#if defined(_WIN32)
    const auto path = TarvoSDK::os::Real().GetEnvironmentValue(L"PATH");
    return {L"PATH", folder.wstring() + (path ? L";" + *path : L"")};
#else
    return {L"LD_LIBRARY_PATH", folder.wstring()};
#endif
}

// While it lives, renaming `file` to `target` fails in an honest way of the platform. Windows:
// the file is held open without FILE_SHARE_DELETE, as an editor or a scanner may hold it.
// POSIX, where open files can be renamed: a non-empty folder stands at `target`.
class RenameBlocker {
public:
    RenameBlocker(const fs::path& file, const fs::path& target) {
#if defined(_WIN32)
        (void)target;
        handle_.reset(::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        active_ = handle_.valid();
#else
        (void)file;
        folder_ = target; // NOLINT(cppcoreguidelines-prefer-member-initializer): POSIX only
        std::error_code error;
        active_ = fs::create_directories(target / "occupied", error);
#endif
    }
    ~RenameBlocker() {
        if (!folder_.empty()) {
            std::error_code error;
            fs::remove_all(folder_, error);
        }
    }
    RenameBlocker(const RenameBlocker&) = delete;
    RenameBlocker& operator=(const RenameBlocker&) = delete;

    // True when the rename is blocked.
    bool active() const {
        return active_;
    }

private:
    bool active_ = false;
    fs::path folder_;
#if defined(_WIN32)
    TarvoSDK::os::win32::ScopedHandle handle_;
#endif
};

} // namespace tarvo_test
