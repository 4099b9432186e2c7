// A shared library that reports its own file, as the OS layer linked into it sees it.
#include <cstring>
#include <string>

#include "os/Process.h"
#include "tests/support/TestSupport.h"

// Copies the path into `buffer` of `size` characters (when it fits with its terminator) and
// returns its length.
TARVO_TEST_MODULE_EXPORT int TarvoTestOwnModulePath(wchar_t* buffer, int size) {
    const std::wstring path = TarvoSDK::os::OwnModulePath();
    if (buffer && size > 0 && path.size() < static_cast<std::size_t>(size))
        std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(path.size());
}
