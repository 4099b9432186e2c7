// Linux: change notification through inotify, woken through an eventfd; the ready signal is an
// eventfd as well.
#include "os/RealSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "os/posix/Descriptor.h"
#include "os/posix/Errors.h"
#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// Everything that changes an entry of a folder, and the folder's own end. IN_EXCL_UNLINK: a
// file that was deleted while open reports nothing more.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Adds 1 to an eventfd: it becomes readable. A counter that is full stays readable, which is
// all that matters.
void raise(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Empties an eventfd (it is non-blocking): it stops being readable.
void lower(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

class InotifyNotifier : public ChangeNotifier {
public:
    InotifyNotifier(posix::Descriptor inotify, posix::Descriptor wake)
        : inotify_(std::move(inotify)), wake_(std::move(wake)) {}

    IoError Watch(const std::vector<std::wstring>& folders) override {
        // Notices of the old watches that are still queued name descriptors that are no longer
        // in the table, and are dropped.
        for (const auto& watch : folders_)
            ::inotify_rm_watch(inotify_.get(), watch.first);
        folders_.clear();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const int wd = ::inotify_add_watch(inotify_.get(), text::WideToUtf8(folders[i]).c_str(),
                                               kFolderEvents);
            if (wd < 0)
                return posix::fromErrno(errno);
            // Two spellings of one folder get one descriptor: the first index answers.
            folders_.emplace(wd, i);
        }
        return IoError::None;
    }

    WaitOutcome Wait(std::uint32_t timeoutMilliseconds, FolderChanges& changes) override {
        changes.Clear();
        pollfd watched[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        const int timeout =
            timeoutMilliseconds == kWaitForever
                ? -1
                : static_cast<int>(timeoutMilliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu
                                                                     : timeoutMilliseconds);
        int ready = 0;
        do {
            ready = ::poll(watched, 2, timeout);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return WaitOutcome::Failed;
        if (ready == 0)
            return WaitOutcome::TimedOut;
        const bool woken = (watched[1].revents & POLLIN) != 0;
        if (woken)
            lower(wake_.get());
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return WaitOutcome::Failed;
        if (!collect(changes))
            return WaitOutcome::Failed;
        if (!changes.entries.empty() || changes.overflowed || changes.folderGone)
            return WaitOutcome::Changed;
        return woken ? WaitOutcome::Woken : WaitOutcome::Changed;
    }

    void Wake() override { raise(wake_.get()); }

private:
    // Reads every queued notice (the descriptor is non-blocking).
    bool collect(FolderChanges& changes) {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN;
            }
            if (n == 0)
                return true;
            for (ssize_t at = 0; at < n;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                take(event, name, changes);
            }
        }
    }

    void take(const inotify_event& event, const char* name, FolderChanges& changes) const {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            changes.overflowed = true;
            return;
        }
        const auto folder = folders_.find(event.wd);
        if (folder == folders_.end())
            return;
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
            changes.folderGone = true;
            return;
        }
        if (event.len > 0)
            changes.entries.push_back({folder->second, text::Utf8ToWide(name)});
    }

    posix::Descriptor inotify_;
    posix::Descriptor wake_;
    std::unordered_map<int, std::size_t> folders_; // watch descriptor -> index
};

class EventReadySignal : public ReadySignal {
public:
    explicit EventReadySignal(posix::Descriptor fd) : fd_(std::move(fd)) {}
    void Set() override { raise(fd_.get()); }
    void Clear() override { lower(fd_.get()); }
    std::intptr_t Handle() const override { return fd_.get(); }

private:
    posix::Descriptor fd_;
};

} // namespace

IoError RealSystem::CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) {
    out.reset();
    posix::Descriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.valid())
        return posix::fromErrno(errno);
    posix::Descriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid())
        return posix::fromErrno(errno);
    out = std::make_unique<InotifyNotifier>(std::move(inotify), std::move(wake));
    return IoError::None;
}

IoError RealSystem::CreateReadySignal(std::unique_ptr<ReadySignal>& out) {
    out.reset();
    posix::Descriptor fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid())
        return posix::fromErrno(errno);
    out = std::make_unique<EventReadySignal>(std::move(fd));
    return IoError::None;
}

} // namespace os
} // namespace TarvoSDK
