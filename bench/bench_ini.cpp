// Benchmarks of the INI engine's reads on files of 100 sections x 50 keys (and 100 to 100,000
// keys for the warm read), beside their baseline: one file-status call on the file. In the
// Windows build the system's own profile functions run on the same files. The engine's puts and
// re-parses against their floors are in bench_floors, which measures each pair in turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchPlatform.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Profile.h"

namespace fs = std::filesystem;
using TarvoSDK::Util::GetPrivateProfileSectionNamesW;
using TarvoSDK::Util::GetPrivateProfileStringW;

namespace {

constexpr int kKeysPerSection = 50;
constexpr int kStandardKeys = 100 * kKeysPerSection;

// A folder of benchmark files, removed at exit.
class Workspace {
public:
    static Workspace& Instance() {
        static Workspace workspace;
        return workspace;
    }
    ~Workspace() {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // A file of `keys` keys in sections of 50, old enough for its status to be trusted.
    // `copy` gives other files of the same content.
    const std::wstring& File(int keys, int copy = 0) {
        auto& path = files_[{keys, copy}];
        if (path.empty()) {
            path = (folder_ / ("k" + std::to_string(keys) + "-" + std::to_string(copy) + ".ini"))
                       .wstring();
            Create(path, keys);
        }
        return path;
    }

    static std::string Content(int keys) {
        std::string text;
        const int sections = keys < kKeysPerSection ? 1 : keys / kKeysPerSection;
        for (int s = 0; s < sections; ++s) {
            text += "[Section" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < keys / sections; ++k)
                text += "Key" + std::to_string(k) + "=Value of key " + std::to_string(k) +
                        " in section " + std::to_string(s) + "\r\n";
        }
        return text;
    }

    static void Create(const std::wstring& path, int keys) {
        const std::string text = Content(keys);
        std::ofstream(fs::path(path), std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        fs::last_write_time(fs::path(path),
                            fs::last_write_time(fs::path(path)) - std::chrono::hours(1));
    }

    const fs::path& Folder() const { return folder_; }

private:
    Workspace() {
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tarvo-bench-" + std::to_string(device()));
        fs::create_directories(folder_);
    }
    fs::path folder_;
    std::map<std::pair<int, int>, std::wstring> files_;
};

struct Target {
    std::wstring section;
    std::wstring key;
    const char* label;
};

// 0: the first key of the file, 1: the last, 2: an absent key of the last section.
Target Where(int keys, int where) {
    const int sections = keys < kKeysPerSection ? 1 : keys / kKeysPerSection;
    const int perSection = keys / sections;
    switch (where) {
    case 0:
        return {L"Section0", L"Key0", "first"};
    case 1:
        return {L"Section" + std::to_wstring(sections - 1),
                L"Key" + std::to_wstring(perSection - 1), "last"};
    default:
        return {L"Section" + std::to_wstring(sections - 1), L"Absent", "absent"};
    }
}

void WarmReadArgs(benchmark::internal::Benchmark* b) {
    for (const int keys : {100, 1000, kStandardKeys, 10000, 100000})
        for (int where = 0; where < 3; ++where)
            b->Args({keys, where});
}

void BM_StatBaseline(benchmark::State& state) {
    const tarvo_bench::StatCall stat(Workspace::Instance().File(kStandardKeys));
    for (auto _ : state)
        benchmark::DoNotOptimize(stat());
}
BENCHMARK(BM_StatBaseline);

void BM_WarmRead(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const Target target = Where(keys, static_cast<int>(state.range(1)));
    const std::wstring& file = Workspace::Instance().File(keys);
    wchar_t buffer[256];
    GetPrivateProfileStringW(target.section.c_str(), target.key.c_str(), L"", buffer, 256,
                             file.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileStringW(
            target.section.c_str(), target.key.c_str(), L"", buffer, 256, file.c_str()));
    }
    state.SetLabel(target.label);
}
BENCHMARK(BM_WarmRead)->Apply(WarmReadArgs);

void BM_BufferRead(benchmark::State& state) {
    const std::wstring& file = Workspace::Instance().File(kStandardKeys);
    for (auto _ : state) {
        TarvoSDK::Array<wchar_t> buffer(8); // as a manager's read makes one per call
        benchmark::DoNotOptimize(
            GetPrivateProfileStringW(L"Section50", L"Key25", L"", buffer, file.c_str()));
    }
}
BENCHMARK(BM_BufferRead);

void BM_SectionNames(benchmark::State& state) {
    const std::wstring& file = Workspace::Instance().File(kStandardKeys);
    TarvoSDK::Array<wchar_t> buffer(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPrivateProfileSectionNamesW(buffer, file.c_str()));
}
BENCHMARK(BM_SectionNames);

void BM_ColdLoad(benchmark::State& state) {
    // More files than the cache keeps, read in turn: every read loads and parses its file.
    constexpr int kFiles = 72;
    std::vector<std::wstring> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        files.push_back(Workspace::Instance().File(kStandardKeys, 100 + i));
    const auto bytes = static_cast<std::int64_t>(fs::file_size(fs::path(files[0])));
    wchar_t buffer[256];
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileStringW(L"Section99", L"Key49", L"", buffer, 256,
                                                          files[next].c_str()));
        next = (next + 1) % kFiles;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ColdLoad);

// The system's own functions on the same files (Windows build).
void BM_SystemWarmRead(benchmark::State& state) {
    if (!tarvo_bench::SystemProfileAvailable()) {
        state.SkipWithError("the system's profile functions exist on Windows only");
        return;
    }
    const Target target = Where(kStandardKeys, static_cast<int>(state.range(0)));
    const std::wstring& file = Workspace::Instance().File(kStandardKeys);
    wchar_t buffer[256];
    tarvo_bench::SystemGetString(target.section.c_str(), target.key.c_str(), L"", buffer, 256,
                                 file.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvo_bench::SystemGetString(
            target.section.c_str(), target.key.c_str(), L"", buffer, 256, file.c_str()));
    }
    state.SetLabel(target.label);
}
BENCHMARK(BM_SystemWarmRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SystemPutFlush(benchmark::State& state) {
    if (!tarvo_bench::SystemProfileAvailable()) {
        state.SkipWithError("the system's profile functions exist on Windows only");
        return;
    }
    const std::wstring& file = Workspace::Instance().File(kStandardKeys, 4);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        tarvo_bench::SystemWriteString(L"Section50", L"Key25", flip ? L"alpha" : L"beta",
                                       file.c_str());
        tarvo_bench::SystemWriteString(nullptr, nullptr, nullptr, file.c_str());
    }
}
BENCHMARK(BM_SystemPutFlush)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
