// Sections and keys on a file of 1,000 sections: sectionExists answered from the section-name
// cache (and, for comparison, with the cache refilled every time), getAllSectionNames and
// keyExists. Run by hand: bench_sections [--benchmark_filter=...].
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "os/System.h"
#include "tarvo/ConfigManager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 1000;
constexpr int kKeysPerSection = 10;

std::wstring sectionName(int i) {
    return L"Section" + std::to_wstring(i);
}
std::wstring keyName(int i) {
    return L"key" + std::to_wstring(i);
}

// A folder of its own with the test file, removed at exit.
class BenchFile {
public:
    BenchFile() {
        // Outside profile mode, so that constructing managers creates no per-user folders.
        TarvoSDK::os::Real().SetEnvironmentValue(L"TARVOUTIL_PROFILE_DIRS", L"0");
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tarvo-bench-" + std::to_string(device()));
        fs::create_directories(folder_);
        file_ = (folder_ / "sections.ini").wstring();
        std::ofstream out(folder_ / "sections.ini", std::ios::binary);
        for (int s = 0; s < kSections; ++s) {
            out << "[Section" << s << "]\n";
            for (int k = 0; k < kKeysPerSection; ++k)
                out << "key" << k << "=value " << s << ' ' << k << '\n';
        }
        out.close();
        // An old file: the engine re-reads a file whose time is too recent to trust, and the
        // benchmarks are of the warm path.
        fs::last_write_time(folder_ / "sections.ini",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ~BenchFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::wstring& path() const { return file_; }

private:
    fs::path folder_;
    std::wstring file_;
};

const BenchFile& benchFile() {
    static const BenchFile file;
    return file;
}

ConfigManager managerOnFile() {
    const std::wstring& file = benchFile().path(); // first: it leaves profile mode
    ConfigManager m(L"Bench", L"Bench", 0);
    m.setIniFile(file.c_str());
    return m;
}

// Which name is looked for: the first section, the last one, or one the file lacks.
const wchar_t* wantedSection(int which) {
    static const std::wstring first = sectionName(0);
    static const std::wstring last = sectionName(kSections - 1);
    static const std::wstring absent = L"NoSuchSection";
    return (which == 0 ? first : which == 1 ? last : absent).c_str();
}

void setLabel(benchmark::State& state, int which) {
    state.SetLabel(which == 0 ? "first" : which == 1 ? "last" : "absent");
}

void BM_SectionExistsCached(benchmark::State& state) {
    ConfigManager m = managerOnFile();
    const wchar_t* wanted = wantedSection(static_cast<int>(state.range(0)));
    if (m.sectionExists(L"Section0") != 1)
        state.SkipWithError("the engine does not read the file");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.sectionExists(wanted));
    setLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SectionExistsCached)->Arg(0)->Arg(1)->Arg(2);

// The cache invalidated before every call (setIniFile with the same file): the section list is
// read from the engine each time. Shows what the cache saves.
void BM_SectionExistsRefilled(benchmark::State& state) {
    ConfigManager m = managerOnFile();
    const wchar_t* wanted = wantedSection(static_cast<int>(state.range(0)));
    const std::wstring file = benchFile().path();
    for (auto _ : state) {
        m.setIniFile(file.c_str());
        benchmark::DoNotOptimize(m.sectionExists(wanted));
    }
    setLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SectionExistsRefilled)->Arg(1);

void BM_GetAllSectionNames(benchmark::State& state) {
    ConfigManager m = managerOnFile();
    TarvoSDK::Array<WStr> names;
    for (auto _ : state) {
        m.getAllSectionNames(names); // refilled in the storage of the previous round
        benchmark::DoNotOptimize(names.Data());
    }
    if (names.LengthUsed() != static_cast<TarvoSDK::ArrayLength>(kSections))
        state.SkipWithError("unexpected number of sections");
    state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_GetAllSectionNames);

// A key of a section in the middle of the file: the first key, the last one, or an absent one.
void BM_KeyExists(benchmark::State& state) {
    ConfigManager m = managerOnFile();
    const std::wstring section = sectionName(kSections / 2);
    m.setSection(section.c_str());
    const int which = static_cast<int>(state.range(0));
    const std::wstring key = which == 0   ? keyName(0)
                             : which == 1 ? keyName(kKeysPerSection - 1)
                                          : std::wstring(L"absent");
    if (m.keyExists(keyName(0).c_str()) != 1)
        state.SkipWithError("the engine does not read the file");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.keyExists(key.c_str()));
    setLabel(state, which);
}
BENCHMARK(BM_KeyExists)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
