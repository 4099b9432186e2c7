#include "util/watch/Watcher.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "util/watch/DocumentView.h"
#include "util/watch/ViewDiff.h"
#include "util/watch/WatcherRegistry.h"

namespace TarvoSDK {
namespace watch {
namespace {

using Clock = std::chrono::steady_clock;

// A file that vanishes is taken for deleted once it stays missing this long: editors that move
// the old file aside before they write the new one leave it missing for a moment.
constexpr std::chrono::milliseconds kMissingGrace(100);

// Pauses before a look that found the file busy is tried again, or after folders could not be
// watched: growing from the first to the last.
constexpr std::chrono::milliseconds kFirstRetry(5);
constexpr std::chrono::milliseconds kLastRetry(1000);

// A notice about the file makes the watcher read it once no further notice has come for
// kQuiet (but at most kLongestQuiet after the first): the notices of one write, and the writes
// of a program that writes several keys in a row, lead to one read, which on Windows refuses
// writers while it lasts and would make such a program's next write fail.
constexpr std::chrono::milliseconds kQuiet(3);
constexpr std::chrono::milliseconds kLongestQuiet(30);

// Attempts to watch the planned folders while they keep changing under the plan.
constexpr int kPlanAttempts = 4;

} // namespace

WatcherServices ProcessServices() {
    WatcherServices services;
    services.system = &os::Current();
    services.engine = &ini::Engine::Instance();
    return services;
}

Watcher::Watcher(Private, WatcherServices services, std::wstring file, WatchScope scope,
                 Util::ChangeHandler handler)
    : services_(services), file_(std::move(file)), scope_(std::move(scope)),
      handler_(std::move(handler)) {}

Util::WatchStart Watcher::Start(const WatcherServices& services, std::wstring file,
                                WatchScope scope, Util::ChangeHandler handler,
                                std::shared_ptr<Watcher>& out) {
    out.reset();
    WatcherRegistry& registry = WatcherRegistry::Instance();
    auto watcher = std::make_shared<Watcher>(Private{}, services, std::move(file), std::move(scope),
                                             std::move(handler));
    if (services.system->CreateChangeNotifier(watcher->notifier_) != os::IoError::None ||
        !watcher->notifier_)
        return Util::WatchStart::CannotWatch;
    if (!watcher->handler_ &&
        services.system->CreateReadySignal(watcher->ready_) != os::IoError::None)
        return Util::WatchStart::CannotWatch;
    // The folders are watched before the file is read, so that no change after the read can
    // go unnoticed.
    if (!watcher->watchFolders())
        return Util::WatchStart::CannotWatch;
    std::shared_ptr<const SettingsView> view;
    if (watcher->read(view) == Reading::Unsettled)
        watcher->retryLater();
    if (!view)
        view = std::make_shared<const SettingsView>();
    watcher->current_ = view;
    watcher->delivered_ = view;
    if (!registry.Add(watcher))
        return Util::WatchStart::CannotWatch;
    try {
        watcher->thread_ = std::thread([self = watcher] { self->run(); });
    } catch (const std::system_error&) {
        registry.Remove(watcher.get());
        return Util::WatchStart::CannotWatch;
    }
    out = std::move(watcher);
    return Util::WatchStart::Started;
}

Watcher::~Watcher() {
    WatcherRegistry::Instance().Remove(this);
}

void Watcher::Stop() {
    stopping_.store(true);
    if (notifier_)
        notifier_->Wake();
    std::thread worker;
    {
        const std::lock_guard<std::mutex> hold(threadMutex_);
        worker = std::move(thread_);
    }
    if (!worker.joinable())
        return;
    // From the handler, on the thread itself: it ends when the handler returns.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

std::intptr_t Watcher::PollHandle() const {
    return ready_ ? ready_->Handle() : -1;
}

std::size_t Watcher::Drain(const Util::ChangeHandler& handler) {
    if (!ready_ || stopping_.load())
        return 0;
    std::shared_ptr<const SettingsView> before;
    std::shared_ptr<const SettingsView> after;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        before = std::move(delivered_);
        after = current_;
        delivered_ = after;
        ready_->Clear();
    }
    const std::vector<Util::Change> changes = ChangesBetween(*before, *after, scope_);
    if (changes.empty() || !handler)
        return changes.size();
    // The handler may destroy the watch: this watcher stays until the call is over.
    const std::shared_ptr<Watcher> keep = shared_from_this();
    handler(changes);
    return changes.size();
}

void Watcher::run() {
    os::FolderChanges changes;
    while (!stopping_.load()) {
        const os::WaitOutcome outcome = notifier_->Wait(waitMilliseconds(), changes);
        if (stopping_.load())
            break;
        bool lookNow = false;
        bool fileChanged = false;
        bool planNow = !foldersWatched_;
        switch (outcome) {
        case os::WaitOutcome::TimedOut:
            retryAt_.reset();
            lookNow = true;
            break;
        case os::WaitOutcome::Woken:
            break;
        case os::WaitOutcome::Failed:
            // The system tells nothing more (it does not happen with valid handles): the watch
            // ends rather than spin.
            stopping_.store(true);
            return;
        case os::WaitOutcome::Changed:
            fileChanged = changes.overflowed;
            planNow = planNow || changes.folderGone;
            for (const os::FolderChanges::Entry& entry : changes.entries) {
                const WatchedFolders::Meaning meaning = folders_.Of(entry.folder, entry.name);
                fileChanged = fileChanged || meaning == WatchedFolders::Meaning::FileChanged;
                planNow = planNow || meaning == WatchedFolders::Meaning::PlanAgain;
            }
            break;
        }
        if (fileChanged && !planNow) {
            awaitQuiet();
            continue;
        }
        if (planNow) {
            if (!watchFolders())
                continue;
            lookNow = true;
        }
        if (lookNow)
            look();
    }
}

bool Watcher::watchFolders() {
    for (int attempt = 0; attempt < kPlanAttempts; ++attempt) {
        WatchedFolders plan = WatchedFolders::Plan(*services_.system, file_);
        if (plan.Folders().empty())
            break;
        if (notifier_->Watch(plan.Folders()) != os::IoError::None)
            continue;
        // A folder made or removed between the plan and the watch would go unseen: the plan
        // must still hold now that its folders are watched.
        if (!(WatchedFolders::Plan(*services_.system, file_) == plan))
            continue;
        folders_ = std::move(plan);
        foldersWatched_ = true;
        return true;
    }
    foldersWatched_ = false;
    retryLater();
    return false;
}

Watcher::Reading Watcher::read(std::shared_ptr<const SettingsView>& view) {
    view.reset();
    ini::Failure failure = ini::Failure::None;
    bool settled = true;
    try {
        const std::shared_ptr<const ini::Document> document =
            services_.engine->Observe(file_, failure, settled);
        if (document)
            view = std::make_shared<const SettingsView>(ViewOf(*document, scope_, file_));
    } catch (const std::exception&) {
        // Out of memory: as for a file that is busy.
        return Reading::Unsettled;
    }
    if (!settled || failure == ini::Failure::SharingViolation || failure == ini::Failure::ReadFault)
        return Reading::Unsettled;
    if (view)
        return Reading::Found;
    if (failure == ini::Failure::FileMissing || failure == ini::Failure::NotAFile) {
        view = std::make_shared<const SettingsView>();
        return Reading::Missing;
    }
    return Reading::Unreadable;
}

void Watcher::look() {
    quietSince_.reset();
    std::shared_ptr<const SettingsView> view;
    switch (read(view)) {
    case Reading::Unsettled:
        retryLater();
        return;
    case Reading::Unreadable:
        return;
    case Reading::Missing:
        if (!current_->sections.empty()) {
            const Clock::time_point now = Clock::now();
            if (!missingSince_)
                missingSince_ = now;
            if (now - *missingSince_ < kMissingGrace) {
                retryAt_ = *missingSince_ + kMissingGrace;
                return;
            }
        }
        break;
    case Reading::Found:
        break;
    }
    missingSince_.reset();
    retryAt_.reset();
    backoff_ = std::chrono::milliseconds(0);
    publish(std::move(view));
}

void Watcher::publish(std::shared_ptr<const SettingsView> view) {
    if (ready_) {
        const std::lock_guard<std::mutex> hold(mutex_);
        current_ = std::move(view);
        if (!SameSettings(*current_, *delivered_))
            ready_->Set();
        return;
    }
    const std::vector<Util::Change> changes = ChangesBetween(*delivered_, *view, scope_);
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        current_ = view;
        delivered_ = std::move(view);
    }
    if (changes.empty() || stopping_.load())
        return;
    try {
        handler_(changes);
    } catch (...) {
        // The caller's exception has nowhere to go on this thread; the watch goes on.
    }
}

void Watcher::awaitQuiet() {
    const Clock::time_point now = Clock::now();
    if (!quietSince_)
        quietSince_ = now;
    retryAt_ = std::min(now + kQuiet, *quietSince_ + kLongestQuiet);
}

void Watcher::retryLater() {
    backoff_ = backoff_ < kFirstRetry ? kFirstRetry : std::min(backoff_ * 2, kLastRetry);
    retryAt_ = Clock::now() + backoff_;
}

std::uint32_t Watcher::waitMilliseconds() const {
    if (!retryAt_)
        return os::kWaitForever;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*retryAt_ - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<std::uint32_t>(left.count());
}

} // namespace watch
} // namespace TarvoSDK
