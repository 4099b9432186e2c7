// Costs of the text helpers of tarvoutil: formatting under the "C" numeric conventions (which
// on POSIX builds a locale for the calling thread each time), reading numbers without a locale,
// and the path comparison key that the INI rule registry computes for every lookup.
#include <benchmark/benchmark.h>

#include <cwchar>

#include "rules/CNumberParse.h"
#include "rules/PathRules.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/RegistryTesting.h"
#include "tarvoutil/WStr.h"

namespace {

void BM_PrintfCurrentLocale(benchmark::State& state) {
    WStr s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.printf(L"%f", 1234.5678));
}
BENCHMARK(BM_PrintfCurrentLocale);

void BM_PrintfLWithC(benchmark::State& state) {
    WStr s;
    const auto* c = GetCNumericLocale();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.printf_l(L"%f", c, 1234.5678));
}
BENCHMARK(BM_PrintfLWithC);

void BM_WcstodRuntime(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::wcstod(L"1234.5678e-3", nullptr));
}
BENCHMARK(BM_WcstodRuntime);

void BM_ParseDoubleC(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TarvoSDK::text::ParseDoubleC(L"1234.5678e-3", nullptr));
}
BENCHMARK(BM_ParseDoubleC);

void BM_RuleLookup(benchmark::State& state) {
    auto& mapper = TarvoSDK::Util::IniRuleSetMapper::Instance();
    mapper.RegisterTarvoIniRules(L"/settings/Zevr/Tarvo/en-US/Tarvo.ini", L"/opt/tarvo",
                                 L"%ZEVR_TARVO_ROOT%");
    TarvoSDK::Util::IniRuleSetMapper::Rule rule;
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.FindRule(L"/settings/Zevr/Tarvo/en-US/Tarvo.ini", rule));
    TarvoSDK::Util::RegistryTesting::ClearIniRules();
}
BENCHMARK(BM_RuleLookup);

} // namespace

BENCHMARK_MAIN();
