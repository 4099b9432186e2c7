// One watch of one file: a thread that sleeps on the file's folders, reads the file through the
// engine when the system reports a change, and delivers what changed, to a handler on that
// thread or, through a ready signal, to the caller's Drain.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/ChangeNotification.h"
#include "os/System.h"
#include "tarvoutil/Watch.h"
#include "util/ini/Engine.h"
#include "util/watch/SettingsView.h"
#include "util/watch/WatchScope.h"
#include "util/watch/WatchedFolders.h"

namespace TarvoSDK {
namespace watch {

// What a watcher works with; tests give their own.
struct WatcherServices {
    os::System* system = nullptr;  // folders, their notices, the ready signal
    ini::Engine* engine = nullptr; // reads of the file
};

// The services of the process: the system in use and the process's engine.
WatcherServices ProcessServices();

class Watcher : public std::enable_shared_from_this<Watcher> {
public:
    // Watches `file` (a full path) within `scope`. With a handler, changes go to it on the
    // watcher's thread; without one, they wait for Drain. The content found now is the
    // starting point.
    static Util::WatchStart Start(const WatcherServices& services, std::wstring file,
                                  WatchScope scope, Util::ChangeHandler handler,
                                  std::shared_ptr<Watcher>& out);

    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Ends the thread: joins it, or (called on it, from the handler) lets it end by itself.
    void Stop();
    bool Stopped() const { return stopping_.load(); }

    std::intptr_t PollHandle() const;
    std::size_t Drain(const Util::ChangeHandler& handler);

private:
    struct Private {};

public:
    Watcher(Private, WatcherServices services, std::wstring file, WatchScope scope,
            Util::ChangeHandler handler);

private:
    enum class Reading : std::uint8_t {
        Found,      // the file's settings
        Missing,    // no file (an empty view)
        Unsettled,  // busy while it changed: look again later
        Unreadable, // wait for the next change
    };

    void run();
    // Plans the folders and watches them; false (and a retry due) when that failed.
    bool watchFolders();
    Reading read(std::shared_ptr<const SettingsView>& view);
    // Reads the file and publishes what it holds now.
    void look();
    void publish(std::shared_ptr<const SettingsView> view);
    // Looks at the file once the system has been quiet about it for a moment.
    void awaitQuiet();
    void retryLater();
    std::uint32_t waitMilliseconds() const;

    const WatcherServices services_;
    const std::wstring file_;
    const WatchScope scope_;
    const Util::ChangeHandler handler_;
    std::unique_ptr<os::ChangeNotifier> notifier_;
    std::unique_ptr<os::ReadySignal> ready_; // without a handler

    // The thread's own state.
    WatchedFolders folders_;
    bool foldersWatched_ = false;
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    std::chrono::milliseconds backoff_{0};
    std::optional<std::chrono::steady_clock::time_point> missingSince_;
    std::optional<std::chrono::steady_clock::time_point> quietSince_;

    // What the file holds as last read (written by the thread only) and what was delivered
    // last; shared with Drain under the mutex.
    mutable std::mutex mutex_;
    std::shared_ptr<const SettingsView> current_;
    std::shared_ptr<const SettingsView> delivered_;

    std::atomic<bool> stopping_{false};
    std::mutex threadMutex_;
    std::thread thread_;
};

} // namespace watch
} // namespace TarvoSDK
