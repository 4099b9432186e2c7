// Watches while several processes write one file: every watcher ends with what the file holds,
// and reports no change that did not happen (each fits the ones before it, and no value of a
// key goes back). TARVO_WATCH_WRITES sets each writer's writes (100 unless set).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvoutil/Watch.h"
#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"
#include "tests/support/WatchLog.h"

using namespace tarvo_test;
using TarvoSDK::Util::Change;
using TarvoSDK::Util::ChangeKind;
using TarvoSDK::Util::Watch;
using TarvoSDK::Util::WatchStart;

namespace {

constexpr int kWriters = 4;

// Every value that the writers give a key only grows: a value of a key that is not larger than
// the last one seen of it is a change that did not happen.
class GrowingValues {
public:
    void Check(const std::vector<Change>& changes) {
        const std::lock_guard<std::mutex> hold(mutex_);
        for (const Change& change : changes) {
            if (change.kind != ChangeKind::KeyAdded && change.kind != ChangeKind::KeyChanged)
                continue;
            long long& last = last_[change.section + L"/" + change.key];
            const long long value = std::stoll(change.newValue);
            if (value <= last)
                backwards_.push_back(ChangeText(change));
            last = value;
        }
    }
    std::vector<std::wstring> Backwards() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return backwards_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::wstring, long long> last_;
    std::vector<std::wstring> backwards_;
};

TEST(WatchProcesses, WatchersEndWhereTheFileEnds) {
    IniFile file(L"shared.ini");
    const int writes = EnvInt("TARVO_WATCH_WRITES", 100);

    WatchLog whole;
    WatchLog drained;
    WatchLog section;
    GrowingValues growing[3];
    const auto checked = [](WatchLog& log, GrowingValues& values) {
        return [&log, &values](const std::vector<Change>& changes) {
            values.Check(changes);
            log.Add(changes);
        };
    };
    Watch wholeWatch;
    Watch drainedWatch;
    Watch sectionWatch;
    ASSERT_EQ(wholeWatch.Start(file.c_str(), nullptr, nullptr, checked(whole, growing[0])),
              WatchStart::Started);
    ASSERT_EQ(sectionWatch.Start(file.c_str(), L"w0", nullptr, checked(section, growing[1])),
              WatchStart::Started);
    ASSERT_EQ(drainedWatch.Start(file.c_str(), nullptr, nullptr), WatchStart::Started);
    std::atomic<bool> writing{true};
    std::thread drainer([&] {
        const auto handler = checked(drained, growing[2]);
        while (writing) {
            if (platform::WaitForHandle(drainedWatch.PollHandle(), 50))
                drainedWatch.Drain(handler);
        }
        drainedWatch.Drain(handler);
    });

    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int slot = 0; slot < kWriters; ++slot)
        writers.push_back(std::make_unique<ChildProcess>(
            SiblingProgram("probe_watch_writer"),
            std::vector<std::wstring>{file.path(), std::to_wstring(slot),
                                      std::to_wstring(writes)}));
    for (auto& writer : writers) {
        const ChildResult result = writer->wait(std::chrono::minutes(5));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }

    const std::wstring final = SettingsModel::OfFile(file.path()).Text();
    EXPECT_TRUE(whole.WaitForState(final)) << Narrow(whole.State()) << "\n" << Narrow(final);
    EXPECT_TRUE(section.WaitForState(SettingsModel::OfFile(file.path(), L"w0").Text()))
        << Narrow(section.State());
    // The drainer ends after one more drain: the file is final by now, so that drain (or one
    // before it) delivers the last state.
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (drained.State() != final && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writing = false;
    drainer.join();
    EXPECT_EQ(drained.State(), final);
    for (WatchLog* log : {&whole, &drained, &section})
        EXPECT_TRUE(log->Contradictions().empty()) << Narrow(log->Contradictions().front());
    for (const GrowingValues& values : growing)
        EXPECT_TRUE(values.Backwards().empty()) << Narrow(values.Backwards().front());
    // Nothing was lost: each writer's last count is in the file.
    for (int slot = 0; slot < kWriters; ++slot)
        EXPECT_EQ(Value(file.path(), (L"w" + std::to_wstring(slot)).c_str(), L"count"),
                  std::to_wstring(writes));
}

} // namespace
