// Latency of change notification: from the return of a writer to the watch's handler, for this
// library's write, for another program that renames a new file into place, and for one that
// rewrites the file in place (in the Windows build also the system's own profile functions,
// which rewrite in place). Each run reports the median and the 99th percentile of its samples
// as counters (p50_ms, p99_ms), and the same from the start of the write (start_p50_ms,
// start_p99_ms), since a handler may run before the writer has returned (after a rename, the
// writer still flushes the folder); the time per iteration covers kSamples writes and their
// notifications.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchPlatform.h"
#include "bench/support/TempFolder.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/Watch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 50;
constexpr int kFillerKeys = 50;

enum Writer { Ours, OutsideRename, OutsideInPlace, SystemProfile };

const char* nameOf(Writer writer) {
    switch (writer) {
    case Ours:
        return "ours";
    case OutsideRename:
        return "outside_rename";
    case OutsideInPlace:
        return "outside_in_place";
    case SystemProfile:
        break;
    }
    return "system_profile_functions";
}

// The file's bytes with [Watched] Value=`value` among filler keys, as another program writes it.
std::string content(int value) {
    std::string text = "[Watched]\r\nValue=" + std::to_string(value) + "\r\n[Filler]\r\n";
    for (int k = 0; k < kFillerKeys; ++k)
        text += "Key" + std::to_string(k) + "=Some value " + std::to_string(k) + "\r\n";
    return text;
}

bool writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool write(Writer writer, const fs::path& file, int value) {
    const std::wstring text = std::to_wstring(value);
    switch (writer) {
    case Ours:
        return TarvoSDK::Util::WritePrivateProfileStringW(L"Watched", L"Value", text.c_str(),
                                                          file.wstring().c_str()) != 0;
    case OutsideRename: {
        const fs::path fresh = file.parent_path() / "editor-save.tmp";
        if (!writeBytes(fresh, content(value)))
            return false;
        std::error_code error;
        fs::rename(fresh, file, error);
        return !error;
    }
    case OutsideInPlace:
        return writeBytes(file, content(value));
    case SystemProfile:
        break;
    }
    return tarvo_bench::SystemWriteString(L"Watched", L"Value", text.c_str(),
                                          file.wstring().c_str()) != 0;
}

// Writes as `writer` does, again after 1 ms while it fails (at most 1,000 times), counting the
// failures: on Windows a write in place fails while a reader that refuses writers, such as the
// watch reading the last change, has the file open.
bool writeRetrying(Writer writer, const fs::path& file, int value, int& failures) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (write(writer, file, value))
            return true;
        ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The time at which the handler saw [Watched] Value take each value.
class Arrivals {
public:
    void Record(const std::vector<TarvoSDK::Util::Change>& changes) {
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> hold(mutex_);
        for (const TarvoSDK::Util::Change& change : changes) {
            if (change.key == L"Value")
                last_ = {change.newValue, now};
        }
        arrived_.notify_all();
    }
    // When the value `value` arrived; false when it did not within 5 s.
    bool WaitFor(int value, Clock::time_point& at) {
        std::unique_lock<std::mutex> hold(mutex_);
        const std::wstring wanted = std::to_wstring(value);
        if (!arrived_.wait_for(hold, std::chrono::seconds(5),
                               [&] { return last_.first == wanted; }))
            return false;
        at = last_.second;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::pair<std::wstring, Clock::time_point> last_;
};

double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

void BM_WatchLatency(benchmark::State& state) {
    const auto writer = static_cast<Writer>(state.range(0));
    state.SetLabel(nameOf(writer));
    if (writer == SystemProfile && !tarvo_bench::SystemProfileAvailable()) {
        state.SkipWithError("the system has no profile functions");
        return;
    }
    const tarvo_bench::TempFolder folder("tarvo-bench-watch-");
    const fs::path file = folder.path() / "watched.ini";
    writeBytes(file, content(0));
    Arrivals arrivals;
    TarvoSDK::Util::Watch watch;
    if (watch.Start(file.wstring().c_str(), nullptr, nullptr,
                    [&](const std::vector<TarvoSDK::Util::Change>& changes) {
                        arrivals.Record(changes);
                    }) != TarvoSDK::Util::WatchStart::Started) {
        state.SkipWithError("cannot watch");
        return;
    }
    std::vector<double> latencies;
    std::vector<double> fromStart;
    int value = 0;
    int failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            ++value;
            const Clock::time_point started = Clock::now();
            if (!writeRetrying(writer, file, value, failures)) {
                state.SkipWithError("the write failed");
                return;
            }
            const Clock::time_point returned = Clock::now();
            Clock::time_point arrived;
            if (!arrivals.WaitFor(value, arrived)) {
                state.SkipWithError("a change was not reported within 5 s");
                return;
            }
            fromStart.push_back(
                std::chrono::duration<double, std::milli>(arrived - started).count());
            // A rename is seen as soon as it happens, which may be before the writer returns.
            latencies.push_back(std::max(
                0.0, std::chrono::duration<double, std::milli>(arrived - returned).count()));
        }
    }
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["start_p50_ms"] = percentile(fromStart, 0.5);
    state.counters["start_p99_ms"] = percentile(fromStart, 0.99);
    state.counters["samples"] = static_cast<double>(latencies.size());
    state.counters["failed_writes"] = failures;
}
BENCHMARK(BM_WatchLatency)
    ->Arg(Ours)
    ->Arg(OutsideRename)
    ->Arg(OutsideInPlace)
    ->Arg(SystemProfile)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
