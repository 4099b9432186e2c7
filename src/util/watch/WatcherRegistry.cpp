#include "util/watch/WatcherRegistry.h"

#include <algorithm>
#include <cstdlib>

#include "tarvoutil/Expansion.h"
#include "util/ini/Engine.h"
#include "util/watch/Watcher.h"

namespace TarvoSDK {
namespace watch {
namespace {

void stopAllAtExit() {
    WatcherRegistry::Instance().StopAll();
}

} // namespace

WatcherRegistry& WatcherRegistry::Instance() {
    // Built once and never destroyed (see above).
    static WatcherRegistry* const registry = [] {
        // The statics that a watcher's read reaches are made before the stop is registered, so
        // that they are destroyed after it has run.
        ini::Engine::Instance();
        Util::EnvironmentExpansionSettings::Instance();
        Util::IniRuleSetMapper::Rule rule;
        Util::IniRuleSetMapper::Instance().FindRule(L"", rule);
        auto* made = new WatcherRegistry; // NOLINT(cppcoreguidelines-owning-memory)
        std::atexit(stopAllAtExit);
        return made;
    }();
    return *registry;
}

bool WatcherRegistry::Add(const std::shared_ptr<Watcher>& watcher) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (closed_)
        return false;
    watchers_.push_back({watcher.get(), watcher});
    return true;
}

void WatcherRegistry::Remove(const Watcher* watcher) {
    const std::lock_guard<std::mutex> hold(mutex_);
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [watcher](const Entry& entry) { return entry.id == watcher; }),
                    watchers_.end());
}

void WatcherRegistry::StopAll() {
    std::vector<Entry> watchers;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
        watchers = watchers_;
    }
    // Outside the lock: a watcher held only here is destroyed here, and removes itself.
    for (const Entry& entry : watchers) {
        if (const std::shared_ptr<Watcher> watcher = entry.watcher.lock())
            watcher->Stop();
    }
}

std::size_t WatcherRegistry::Live() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return watchers_.size();
}

} // namespace watch
} // namespace TarvoSDK
