// POSIX: the interrupt caught by signal handlers that write to a pipe, which the wait polls.
#include "os/RealSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not in <csignal>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace TarvoSDK {
namespace os {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but these: the pipe that it writes to, and the handlers
// to put back. Only one catcher lives at a time.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[3];

extern "C" void onInterrupt(int) {
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already says that an interrupt came.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

class PipeCatcher final : public InterruptCatcher {
public:
    // False when the signals could not be caught.
    bool Install() {
        if (::pipe(gPipe) != 0)
            return false;
        for (const int fd : gPipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        bool installed = true;
        for (int i = 0; i < 3; ++i)
            installed = ::sigaction(kSignals[i], &action, &gPrevious[i]) == 0 && installed;
        return installed;
    }

    ~PipeCatcher() override {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
        for (int& fd : gPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

    InterruptibleWait WaitFor(std::intptr_t handle) const override;
};

} // namespace

std::unique_ptr<InterruptCatcher> RealSystem::CatchInterrupt() {
    auto catcher = std::make_unique<PipeCatcher>();
    if (!catcher->Install())
        return nullptr;
    return catcher;
}

InterruptibleWait PipeCatcher::WaitFor(std::intptr_t handle) const {
    pollfd watched[2] = {{gPipe[0], POLLIN, 0}, {static_cast<int>(handle), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return InterruptibleWait::Failed;
        if ((watched[0].revents & POLLIN) != 0)
            return InterruptibleWait::Interrupted;
        if ((watched[1].revents & (POLLERR | POLLNVAL)) != 0)
            return InterruptibleWait::Failed;
        if ((watched[1].revents & POLLIN) != 0)
            return InterruptibleWait::Ready;
    }
}

} // namespace os
} // namespace TarvoSDK
