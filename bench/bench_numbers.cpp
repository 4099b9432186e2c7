// Number text and numeric values: one scan, float lists of growing length read through the
// manager and, for comparison, scanned number by number with scanDoubleLocaleIndependent on the
// rest of the list (each call asks the user's separator and searches the whole rest again), and
// the list and scalar puts. Run by hand: bench_numbers [--benchmark_filter=...].
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/TempFolder.h"
#include "os/System.h"
#include "tarvo/ConfigManager.h"

namespace {

// A folder of its own with the test file, removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        // Outside profile mode, so that constructing managers creates no per-user folders.
        TarvoSDK::os::Real().SetEnvironmentValue(L"TARVOUTIL_PROFILE_DIRS", L"0");
        file_ = (folder_.path() / "numbers.ini").wstring();
    }
    const std::wstring& path() const { return file_; }

private:
    tarvo_bench::TempFolder folder_;
    std::wstring file_;
};

const BenchFolder& benchFolder() {
    static const BenchFolder folder;
    return folder;
}

std::vector<float> floats(std::size_t n) {
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<float>(i) * 0.25f - 1000.0f;
    return values;
}

ConfigManager managerWithList(std::size_t n) {
    ConfigManager m(L"BenchCompany", L"BenchProduct", 0);
    m.setIniFile(benchFolder().path().c_str());
    m.setSection(L"Numbers");
    const std::vector<float> values = floats(n);
    m.putFloatArray(L"list", static_cast<int>(n), values.data());
    return m;
}

void BM_ScanDouble(benchmark::State& state) {
    for (auto _ : state) {
        wchar_t* end = nullptr;
        benchmark::DoNotOptimize(
            ConfigManager::scanDoubleLocaleIndependent(L"-1234.5678e-3", &end));
    }
}
BENCHMARK(BM_ScanDouble);

void BM_GetFloatArray(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ConfigManager m = managerWithList(n);
    std::vector<float> values(n);
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            m.getFloatArray(L"list", &count, values.data(), static_cast<int>(n)));
    }
    if (count != static_cast<int>(n))
        state.SkipWithError("the list did not read back");
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(n));
}
BENCHMARK(BM_GetFloatArray)->Arg(16)->Arg(1024)->Arg(16384);

// The same list text scanned with one public scan per number on the rest of the text.
void BM_ScanListNumberByNumber(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ConfigManager m = managerWithList(n);
    WStr text;
    m.getString(L"list", text);
    for (auto _ : state) {
        const wchar_t* position = text.data();
        std::size_t count = 0;
        while (*position) {
            wchar_t* end = nullptr;
            benchmark::DoNotOptimize(ConfigManager::scanDoubleLocaleIndependent(position, &end));
            if (end == position)
                break;
            position = end;
            ++count;
        }
        if (count != n)
            state.SkipWithError("the list did not scan");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(n));
}
BENCHMARK(BM_ScanListNumberByNumber)->Arg(16)->Arg(1024)->Arg(16384);

void BM_PutFloatArray(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ConfigManager m = managerWithList(1);
    const std::vector<float> values = floats(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.putFloatArray(L"list", static_cast<int>(n), values.data()));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(n));
}
BENCHMARK(BM_PutFloatArray)->Arg(16)->Arg(1024);

void BM_GetAndPutInt(benchmark::State& state) {
    ConfigManager m = managerWithList(1);
    int value = 0;
    for (auto _ : state) {
        m.putInt(L"int", value + 1);
        benchmark::DoNotOptimize(m.getInt(L"int", &value));
    }
}
BENCHMARK(BM_GetAndPutInt);

} // namespace

BENCHMARK_MAIN();
