// The main function of every test program.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "os/win32/WindowsSupport.h"
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    // No error dialog may wait for a click while the tests run (under Wine as on Windows).
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
