// The watcher inside: it sleeps while nothing changes (its notifier counted through a
// forwarding one), reads the file only for notices about the file itself, and leaves no
// watcher behind in the process's registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/SystemWrapper.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/WatchLog.h"
#include "util/ini/Engine.h"
#include "util/watch/Watcher.h"
#include "util/watch/WatcherRegistry.h"

using namespace tarvo_test;
using TarvoSDK::os::ChangeNotifier;
using TarvoSDK::os::FolderChanges;
using TarvoSDK::os::IoError;
using TarvoSDK::os::WaitOutcome;
using TarvoSDK::watch::Watcher;
using TarvoSDK::watch::WatcherRegistry;
using TarvoSDK::watch::WatcherServices;

namespace {

// What the forwarding notifier saw: how often a wait returned, the names it reported, and how
// many waits began.
struct NotifierRecord {
    std::mutex mutex;
    std::condition_variable changed;
    int returns = 0;
    int waitsBegun = 0;
    std::vector<std::wstring> names;
    // Runs once, at the next Watch, before the folders are watched.
    std::function<void()> beforeWatch;
    bool beforeWatchRan = false;

    // Waits until `done` holds; false when it did not in time.
    template <typename Done> bool WaitUntil(Done done) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, kWatchPatience, [&] { return done(*this); });
    }
};

class ForwardingNotifier final : public ChangeNotifier {
public:
    ForwardingNotifier(std::unique_ptr<ChangeNotifier> real, NotifierRecord& record)
        : real_(std::move(real)), record_(record) {}

    IoError Watch(const std::vector<std::wstring>& folders) override {
        std::function<void()> before;
        {
            const std::lock_guard<std::mutex> hold(record_.mutex);
            before = std::move(record_.beforeWatch);
            record_.beforeWatch = nullptr;
        }
        if (before) {
            before();
            {
                const std::lock_guard<std::mutex> hold(record_.mutex);
                record_.beforeWatchRan = true;
            }
            record_.changed.notify_all();
        }
        return real_->Watch(folders);
    }
    WaitOutcome Wait(std::uint32_t timeout, FolderChanges& changes) override {
        {
            const std::lock_guard<std::mutex> hold(record_.mutex);
            ++record_.waitsBegun;
        }
        record_.changed.notify_all();
        const WaitOutcome outcome = real_->Wait(timeout, changes);
        {
            const std::lock_guard<std::mutex> hold(record_.mutex);
            ++record_.returns;
            for (const auto& entry : changes.entries)
                record_.names.push_back(entry.name);
        }
        record_.changed.notify_all();
        return outcome;
    }
    void Wake() override { real_->Wake(); }

private:
    std::unique_ptr<ChangeNotifier> real_;
    NotifierRecord& record_;
};

// A system whose notifiers are counted through a forwarding one.
class RecordingSystem final : public TarvoSDK::os::SystemWrapper {
public:
    RecordingSystem(TarvoSDK::os::System& target, NotifierRecord& record)
        : SystemWrapper(target), record_(record) {}

    IoError CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) override {
        std::unique_ptr<ChangeNotifier> real;
        const IoError error = Target().CreateChangeNotifier(real);
        if (error == IoError::None)
            out = std::make_unique<ForwardingNotifier>(std::move(real), record_);
        return error;
    }

private:
    NotifierRecord& record_;
};

class WatcherTest : public testing::Test {
protected:
    WatcherTest()
        : system_(files_, record_), engine_(system_), writer_(TarvoSDK::os::Real()),
          file_(dir_.file(L"watched.ini")) {
        WriteBytes(fs::path(file_), "[s]\nk=1\n");
        services_.system = &system_;
        services_.engine = &engine_;
    }

    std::shared_ptr<Watcher> Start(WatchLog& log) {
        std::shared_ptr<Watcher> watcher;
        EXPECT_EQ(Watcher::Start(services_, file_, {}, log.Handler(), watcher),
                  TarvoSDK::Util::WatchStart::Started);
        return watcher;
    }

    // Status queries of the watcher's file system so far, read under the record's lock, which
    // the watcher's thread takes after each wait: it orders this read before the watcher's
    // later queries (a change reaches the watcher through the system, which a race detector
    // cannot see).
    std::size_t Statuses() {
        const std::lock_guard<std::mutex> hold(record_.mutex);
        return files_.Calls(Step::Status);
    }

    // Writes go through an engine of their own: the watcher's file system is its thread's alone.
    int Put(const wchar_t* value) { return writer_.Write(L"s", L"k", value, file_.c_str()); }

    TempDir dir_;
    NotifierRecord record_;
    FaultySystem files_;
    RecordingSystem system_;
    TarvoSDK::ini::Engine engine_;
    TarvoSDK::ini::Engine writer_;
    std::wstring file_;
    WatcherServices services_;
};

// No wake-up at all while nothing changes (TARVO_WATCH_IDLE_MS of quiet, 2 s unless set); the
// first change wakes it.
TEST_F(WatcherTest, SleepsWhileNothingChanges) {
    WatchLog log;
    const std::shared_ptr<Watcher> watcher = Start(log);
    ASSERT_TRUE(record_.WaitUntil([](const NotifierRecord& r) { return r.waitsBegun >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(EnvInt("TARVO_WATCH_IDLE_MS", 2000)));
    {
        const std::lock_guard<std::mutex> hold(record_.mutex);
        EXPECT_EQ(record_.returns, 0);
    }
    ASSERT_EQ(Put(L"2"), 1);
    EXPECT_EQ(log.Batch(0), (std::vector<std::wstring>{L"~[s]k=1>2"}));
    watcher->Stop();
}

// Notices about other files of the folder wake the watcher but make it read nothing: the
// engine is not even asked for the file's status.
TEST_F(WatcherTest, OtherFilesOfTheFolderAreNotRead) {
    WatchLog log;
    const std::shared_ptr<Watcher> watcher = Start(log);
    ASSERT_TRUE(record_.WaitUntil([](const NotifierRecord& r) { return r.waitsBegun >= 1; }));
    const std::size_t statuses = Statuses();
    WriteBytes(dir_.path() / "other.ini", "[s]\nk=1\n");
    WriteBytes(dir_.path() / "watched.ini.bak", "[s]\nk=2\n");
    // Once the wait after the one that reported them has begun, those notices were handled.
    ASSERT_TRUE(record_.WaitUntil([](const NotifierRecord& r) {
        int seen = 0;
        for (const std::wstring& name : r.names)
            seen += name == L"other.ini" || name == L"watched.ini.bak";
        return seen >= 2 && r.waitsBegun > r.returns;
    }));
    EXPECT_EQ(Statuses(), statuses);
    EXPECT_EQ(log.Batches(), 0u);
    ASSERT_EQ(Put(L"3"), 1);
    EXPECT_EQ(log.Batch(0), (std::vector<std::wstring>{L"~[s]k=1>3"}));
    watcher->Stop();
}

// A folder of the file's path made between the watcher's plan and its watch of the planned
// folders is not missed: the plan is checked again once they are watched.
TEST_F(WatcherTest, FolderMadeWhileItsParentIsBeingWatched) {
    const fs::path parent = dir_.path() / "not";
    const fs::path folder = parent / "yet";
    file_ = (folder / "late.ini").wstring();
    WatchLog log;
    const std::shared_ptr<Watcher> watcher = Start(log);
    {
        const std::lock_guard<std::mutex> hold(record_.mutex);
        record_.beforeWatch = [folder] { fs::create_directories(folder); };
    }
    // The watcher plans to watch "not" for "yet", which appears before that watch begins.
    fs::create_directories(parent);
    ASSERT_TRUE(record_.WaitUntil([](const NotifierRecord& r) { return r.beforeWatchRan; }));
    ASSERT_EQ(writer_.Write(L"s", L"k", L"v", file_.c_str()), 1);
    EXPECT_EQ(log.Batch(0), (std::vector<std::wstring>{L"+[s]", L"+[s]k=v"}));
    watcher->Stop();
}

// Watchers leave the process's registry when they end, whichever way they were stopped.
TEST_F(WatcherTest, RegistryKeepsOnlyLiveWatchers) {
    const std::size_t before = WatcherRegistry::Instance().Live();
    for (int i = 0; i < EnvInt("TARVO_WATCH_CYCLES", 100); ++i) {
        WatchLog log;
        std::shared_ptr<Watcher> watcher = Start(log);
        ASSERT_TRUE(watcher);
        EXPECT_EQ(WatcherRegistry::Instance().Live(), before + 1);
        watcher->Stop();
    }
    EXPECT_EQ(WatcherRegistry::Instance().Live(), before);
}

} // namespace
