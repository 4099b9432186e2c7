// Helper process of the watch tests: ends while watches are alive, in one of these ways, and
// must exit with 0 (no deadlock, no crash):
//
//   alive FILE            watches of every kind are alive when main returns: one in a static
//                         object, one never destroyed, one drained by the caller, one with a
//                         handler that has run
//   exit-in-handler FILE  the handler calls exit()
//   handler-running FILE  main returns while a handler call is in progress
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/System.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/Watch.h"
#include "tests/support/Platform.h"

namespace {

using TarvoSDK::Util::Change;
using TarvoSDK::Util::Watch;
using TarvoSDK::Util::WatchStart;

// Destroyed at exit, after the library's own stop of live watches may have run.
Watch gStaticWatch;

// Never destroyed (reachable, so that a leak checker leaves it alone).
Watch* gNeverDestroyed = nullptr;

std::atomic<bool> gHandled{false};

bool waitForHandler() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gHandled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gHandled;
}

int fail(const char* what) {
    std::fprintf(stderr, "probe_watch_exit: %s\n", what);
    return 1;
}

} // namespace

int main() {
    tarvo_test::platform::SuppressErrorDialogs();
    const auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() != 3)
        return fail("usage: probe_watch_exit MODE FILE");
    const std::wstring mode = (*arguments)[1];
    const std::wstring file = (*arguments)[2];
    const auto put = [&](const wchar_t* value) {
        return TarvoSDK::Util::WritePrivateProfileStringW(L"s", L"k", value, file.c_str()) == 1;
    };
    if (!put(L"0"))
        return fail("cannot write the file");

    if (mode == L"alive") {
        const auto handled = [](const std::vector<Change>&) { gHandled = true; };
        if (gStaticWatch.Start(file.c_str(), nullptr, nullptr, handled) != WatchStart::Started)
            return fail("cannot start the static watch");
        gNeverDestroyed = new Watch;
        Watch drained;
        Watch section;
        if (gNeverDestroyed->Start(file.c_str(), L"s", L"k", handled) != WatchStart::Started ||
            drained.Start(file.c_str(), nullptr, nullptr) != WatchStart::Started ||
            section.Start(file.c_str(), L"s", nullptr, handled) != WatchStart::Started)
            return fail("cannot start the watches");
        if (!put(L"1") || !waitForHandler())
            return fail("no change was delivered");
        // Changes waiting for a drain, and more on their way, as main returns.
        put(L"2");
        put(L"3");
        return 0;
    }
    if (mode == L"exit-in-handler") {
        Watch watch;
        if (watch.Start(file.c_str(), nullptr, nullptr,
                        [](const std::vector<Change>&) { std::exit(0); }) != WatchStart::Started)
            return fail("cannot start the watch");
        // Written as another program writes, so that nothing of the library runs on this
        // thread while the handler's exit destroys the library's state.
        std::ofstream(std::filesystem::path(file), std::ios::binary | std::ios::trunc)
            << "[s]\nk=1\n";
        std::this_thread::sleep_for(std::chrono::seconds(20));
        return fail("the handler did not run");
    }
    if (mode == L"handler-running") {
        gNeverDestroyed = new Watch;
        if (gNeverDestroyed->Start(file.c_str(), nullptr, nullptr, [](const std::vector<Change>&) {
                gHandled = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }) != WatchStart::Started)
            return fail("cannot start the watch");
        if (!put(L"1") || !waitForHandler())
            return fail("no change was delivered");
        return 0;
    }
    return fail("unknown mode");
}
