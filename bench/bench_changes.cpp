// Increments of one key by the manager: through update (the read and the write under the
// file's writer lock) and through a getInt and a putInt of their own, by one thread and by four
// threads at once, each with a manager of its own. "lost" counts the increments that the file
// does not show afterwards; items are increments. Run by hand: bench_changes
// [--benchmark_filter=...].
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/support/TempFolder.h"
#include "os/System.h"
#include "tarvo/ConfigManager.h"

namespace {

// A folder of its own with the counter's file, removed at exit.
class CounterFile {
public:
    CounterFile() {
        // Outside profile mode, so that constructing managers creates no per-user folders.
        TarvoSDK::os::Real().SetEnvironmentValue(L"TARVOUTIL_PROFILE_DIRS", L"0");
        file_ = (folder_.path() / "counter.ini").wstring();
    }
    const std::wstring& path() const { return file_; }

private:
    tarvo_bench::TempFolder folder_;
    std::wstring file_;
};

const CounterFile& counterFile() {
    static const CounterFile file;
    return file;
}

ConfigManager managerOnCounter() {
    ConfigManager manager(L"Bench", L"Bench", 0);
    manager.setIniFile(counterFile().path().c_str());
    manager.setSection(L"Counter");
    return manager;
}

int readCounter() {
    ConfigManager manager = managerOnCounter();
    int value = 0;
    manager.getInt(L"n", &value);
    return value;
}

constexpr int kIncrementsPerThread = 10;

void incrementThroughUpdate(ConfigManager& manager) {
    manager.update([](ConfigManager& view) {
        int n = 0;
        view.getInt(L"n", &n);
        return view.putInt(L"n", n + 1) != 0;
    });
}

void incrementThroughGetAndPut(ConfigManager& manager) {
    int n = 0;
    manager.getInt(L"n", &n);
    manager.putInt(L"n", n + 1);
}

// Each iteration: range(0) threads at once, each with a manager of its own, increment the
// counter kIncrementsPerThread times. The time is per increment.
template <void (*kIncrement)(ConfigManager&)> void BM_Increment(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    const int start = readCounter();
    for (auto _ : state) {
        std::vector<std::thread> running;
        running.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([] {
                ConfigManager manager = managerOnCounter();
                for (int i = 0; i < kIncrementsPerThread; ++i)
                    kIncrement(manager);
            });
        }
        for (std::thread& thread : running)
            thread.join();
    }
    const double done = static_cast<double>(state.iterations()) * threads * kIncrementsPerThread;
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
    state.counters["lost"] = done - (readCounter() - start);
}

void BM_IncrementUpdate(benchmark::State& state) {
    BM_Increment<incrementThroughUpdate>(state);
}
void BM_IncrementGetPut(benchmark::State& state) {
    BM_Increment<incrementThroughGetAndPut>(state);
}

BENCHMARK(BM_IncrementUpdate)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_IncrementGetPut)->Arg(1)->Arg(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
