// Costs that depend on a file's text: cold loads of BOM-less files of 100 sections x 50 keys
// with a non-ASCII character in every line (all ANSI, all UTF-8, or UTF-8 with one line in ten
// in ANSI, which is read line by line), and reads of a value of 15,000 tokens of a variable of
// 32,000 characters (its expansion passes the limit, so it reads as stored) into a fixed buffer
// of 8 cells and into a character buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/TempFolder.h"
#include "os/System.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/Profile.h"

namespace fs = std::filesystem;
using TarvoSDK::Util::GetPrivateProfileStringW;

namespace {

// A folder of benchmark files, removed at exit.
class Folder {
public:
    // A file of `bytes`, old enough for its status to be trusted.
    std::wstring File(const std::string& name, const std::string& bytes) const {
        const fs::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
        return file.wstring();
    }

private:
    tarvo_bench::TempFolder folder_{"tarvo-bench-text-"};
};

Folder& folder() {
    static Folder instance;
    return instance;
}

// 0: ANSI (Windows-1252), 1: UTF-8, 2: UTF-8 with every tenth line in ANSI.
std::string Content(int kind) {
    const std::string ansi = "Gr\xF6\xDF"
                             "e";
    const std::string utf8 = "Gr\xC3\xB6\xC3\x9F"
                             "e";
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 50; ++k) {
            const bool inAnsi = kind == 0 || (kind == 2 && k % 10 == 0);
            text += (inAnsi ? ansi : utf8) + std::to_string(k) + "=Value of key " +
                    std::to_string(k) + "\r\n";
        }
    }
    return text;
}

void BM_ColdLoad(benchmark::State& state) {
    // More files than the cache keeps, read in turn: every read loads and parses its file.
    constexpr int kFiles = 72;
    const int kind = static_cast<int>(state.range(0));
    const std::string bytes = Content(kind);
    std::vector<std::wstring> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        files.push_back(
            folder().File("k" + std::to_string(kind) + "-" + std::to_string(i) + ".ini", bytes));
    const std::wstring key = (kind == 1 ? L"Gr\u00F6\u00DF"
                                          L"e49"
                                        : L"Gr\u00F6\u00DF"
                                          L"e40");
    wchar_t buffer[256];
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileStringW(L"Section99", key.c_str(), L"", buffer,
                                                          256, files[next].c_str()));
        next = (next + 1) % kFiles;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ColdLoad)->Arg(0)->Arg(1)->Arg(2);

void BM_ReadOfManyLongTokens(benchmark::State& state) {
    std::string value;
    for (int i = 0; i < 15000; ++i)
        value += "%TVB%";
    const std::wstring file = folder().File("tokens.ini", "[s]\r\nk=" + value + "\r\n");
    TarvoSDK::os::Real().SetEnvironmentValue(L"TVB", std::wstring(32000, L'x').c_str());
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    TarvoSDK::Util::IniRuleSetMapper::Instance().RegisterTarvoIniRules(file, file + L".root",
                                                                       L"%TVB_ROOT%");
    wchar_t fixed[8];
    for (auto _ : state) {
        if (state.range(0) == 0) {
            TarvoSDK::Array<wchar_t> buffer(8);
            benchmark::DoNotOptimize(
                GetPrivateProfileStringW(L"s", L"k", L"", buffer, file.c_str()));
        } else {
            benchmark::DoNotOptimize(
                GetPrivateProfileStringW(L"s", L"k", L"", fixed, 8, file.c_str()));
        }
    }
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(false);
}
BENCHMARK(BM_ReadOfManyLongTokens)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
