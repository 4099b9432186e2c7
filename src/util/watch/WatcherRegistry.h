// The watchers that live in the process, so that those still running when the process exits
// are stopped while the state that their reads use (the engine, its file system, the rules of
// token support) still exists.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace TarvoSDK {
namespace watch {

class Watcher;

class WatcherRegistry {
public:
    // The process's registry. Its first use builds the state that watchers read through and
    // then registers the stop at exit, so that the stop runs before that state is destroyed.
    // It is never destroyed itself: watchers that end after the exit's stop still find it.
    static WatcherRegistry& Instance();

    // False once the process has begun to exit: no watcher may start then.
    bool Add(const std::shared_ptr<Watcher>& watcher);
    // From the watcher's destructor.
    void Remove(const Watcher* watcher);

    // Stops every live watcher and refuses new ones.
    void StopAll();

    // How many watchers live (tests).
    std::size_t Live() const;

private:
    WatcherRegistry() = default;

    struct Entry {
        const Watcher* id; // compared only: the entry never makes a watcher live again here
        std::weak_ptr<Watcher> watcher;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> watchers_;
    bool closed_ = false;
};

} // namespace watch
} // namespace TarvoSDK
