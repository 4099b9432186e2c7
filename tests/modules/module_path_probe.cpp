// A shared library that reports its own file, as the OS layer linked into it finds it from the
// address of one of its functions.
#include <cstring>
#include <string>

#include "os/System.h"
#include "tests/support/TestSupport.h"

// Copies the path into `buffer` of `size` characters (when it fits with its terminator) and
// returns its length.
TARVO_TEST_MODULE_EXPORT int TarvoTestOwnModulePath(wchar_t* buffer, int size) {
    const std::wstring path =
        TarvoSDK::os::Real().ModulePathOf(reinterpret_cast<const void*>(&TarvoTestOwnModulePath));
    if (buffer && size > 0 && path.size() < static_cast<std::size_t>(size))
        std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(path.size());
}
