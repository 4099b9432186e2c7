// The runner of the Google Benchmark stand-in (see benchmark/benchmark.h).
#include "benchmark/benchmark.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

namespace benchmark {
namespace {

// Collects registered benchmarks, runs each with growing iteration counts until its timed part
// lasts long enough, prints a line per finished run and can save the runs as JSON. Registration
// fills registry(); Initialize then sets the filter, minimum time and output file that the later
// steps read. State keeps the stopwatch through now(), whose steady clock is not disturbed by a
// change of the system time. Shutdown must come last, since it writes what results() has gathered.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A static inside the function is built on first use, so static initialisers in other source files
// can register at once. Elements are held by pointer, so the Benchmark* that Register hands out
// stays valid when the vector grows.
std::vector<std::unique_ptr<internal::Benchmark>>& registry() {
    static std::vector<std::unique_ptr<internal::Benchmark>> benchmarks;
    return benchmarks;
}

// Searched as a regular expression in the full run name; "." matches any name that is not empty.
std::string filter = ".";
double minTime = 0.5;
const char* unitName(TimeUnit unit) {
    switch (unit) {
    case kMicrosecond:
        return "us";
    case kMillisecond:
        return "ms";
    case kSecond:
        return "s";
    default:
        return "ns";
    }
}

// Units in one second, the factor from seconds to the printed unit: 0.0000025 s times 1e9 gives
// 2500 ns.
double perUnit(TimeUnit unit) {
    switch (unit) {
    case kMicrosecond:
        return 1e6;
    case kMillisecond:
        return 1e3;
    case kSecond:
        return 1;
    default:
        return 1e9;
    }
}

// Divides by 1024 per suffix: 1536 becomes "1.5k" and 3145728 becomes "3M". The limit of 4 keeps
// the index inside the table, so larger rates stay in T.
std::string humanRate(double perSecond) {
    const char* suffixes[] = {"", "k", "M", "G", "T"};
    int i = 0;
    while (perSecond >= 1024 && i < 4) {
        perSecond /= 1024;
        ++i;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.4g%s", perSecond, suffixes[i]);
    return text;
}

std::string outFile;

// One finished run, for the JSON report.
struct Result {
    std::string name;
    std::string error;
    IterationCount iterations = 0;
    double time = 0; // per iteration, in `unit`
    TimeUnit unit = kNanosecond;
    double bytesPerSecond = 0;
    double itemsPerSecond = 0;
    std::string label;
    std::map<std::string, double> counters;
};

std::vector<Result>& results() {
    static std::vector<Result> all;
    return all;
}

// Quotes and backslashes are escaped, while control characters such as tabs and line breaks are
// dropped.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

// 17 significant digits let a reader get back exactly the same double.
std::string jsonNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void writeJson() {
    std::FILE* out = std::fopen(outFile.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return;
    }
    std::fprintf(out, "{\n  \"context\": {\"library_build_type\": \"shim\"},\n  \"benchmarks\": [");
    bool first = true;
    for (const Result& r : results()) {
        std::fprintf(out, "%s\n    {\"name\": %s, \"run_name\": %s, \"run_type\": \"iteration\"",
                     first ? "" : ",", jsonText(r.name).c_str(), jsonText(r.name).c_str());
        first = false;
        if (!r.error.empty()) {
            std::fprintf(out, ", \"error_occurred\": true, \"error_message\": %s}",
                         jsonText(r.error).c_str());
            continue;
        }
        // Only one clock is read, so both time fields get the same value.
        std::fprintf(
            out,
            ", \"iterations\": %lld, \"real_time\": %s, \"cpu_time\": %s, \"time_unit\": \"%s\"",
            static_cast<long long>(r.iterations), jsonNumber(r.time).c_str(),
            jsonNumber(r.time).c_str(), unitName(r.unit));
        if (r.bytesPerSecond > 0)
            std::fprintf(out, ", \"bytes_per_second\": %s", jsonNumber(r.bytesPerSecond).c_str());
        if (r.itemsPerSecond > 0)
            std::fprintf(out, ", \"items_per_second\": %s", jsonNumber(r.itemsPerSecond).c_str());
        for (const auto& [counter, value] : r.counters)
            std::fprintf(out, ", %s: %s", jsonText(counter).c_str(), jsonNumber(value).c_str());
        if (!r.label.empty())
            std::fprintf(out, ", \"label\": %s", jsonText(r.label).c_str());
        std::fprintf(out, "}");
    }
    std::fprintf(out, "\n  ]\n}\n");
    std::fclose(out);
}

} // namespace

// The iterator takes a copy of iterations_, so a SkipWithError before the loop makes it run zero
// times, while one inside the loop does not shorten it: the benchmark must break out itself.
State::Iterator State::begin() {
    running_ = true;
    seconds_ = 0;
    started_ = now();
    return Iterator(this, iterations_);
}

// Adds nothing when the clock is paused, so a loop that ends after PauseTiming keeps its total.
void State::finish() {
    if (running_)
        seconds_ += static_cast<double>(now() - started_) / 1e9;
    running_ = false;
}

void State::PauseTiming() {
    if (running_)
        seconds_ += static_cast<double>(now() - started_) / 1e9;
    running_ = false;
}

// Starts a new interval on top of the total so far. Without a pause before it, the interval in
// progress is dropped.
void State::ResumeTiming() {
    started_ = now();
    running_ = true;
}

namespace internal {

Benchmark* Register(std::string name, std::function<void(State&)> function) {
    registry().push_back(std::make_unique<Benchmark>(std::move(name), std::move(function)));
    return registry().back().get();
}

} // namespace internal

void Initialize(int* argc, char** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        // Each length covers the prefix with its equals sign, so --benchmark_out_format=json does
        // not match --benchmark_out= and is ignored like other unknown arguments.
        if (std::strncmp(arg, "--benchmark_filter=", 19) == 0)
            filter = arg + 19;
        else if (std::strncmp(arg, "--benchmark_min_time=", 21) == 0)
            minTime = std::atof(arg + 21);
        else if (std::strncmp(arg, "--benchmark_out=", 16) == 0)
            outFile = arg + 16;
    }
}

void RunSpecifiedBenchmarks() {
    // A malformed filter throws std::regex_error here, before a benchmark has run.
    const std::regex pattern(filter);
    std::printf("%-40s %15s %12s  %s\n", "Benchmark", "Time", "Iterations", "UserCounters...");
    for (const auto& benchmark : registry()) {
        std::vector<std::vector<std::int64_t>> argSets = benchmark->args();
        if (argSets.empty())
            argSets.push_back({});
        for (const auto& args : argSets) {
            std::string name = benchmark->name();
            for (const std::int64_t a : args)
                name += "/" + std::to_string(a);
            if (benchmark->realTime())
                name += "/real_time";
            // The name is complete by now, as in sort/8/64/real_time, so the filter can select by
            // argument too.
            if (!std::regex_search(name, pattern))
                continue;
            IterationCount iterations = 1;
            for (;;) {
                // A fresh State for each attempt keeps the label, counters and time of a shorter
                // trial out of the reported run. Set-up code outside the benchmark's loop runs
                // again each time.
                State state(iterations, args);
                benchmark->Run(state);
                if (!state.error().empty()) {
                    std::printf("%-40s ERROR OCCURRED: '%s'\n", name.c_str(),
                                state.error().c_str());
                    Result result;
                    result.name = name;
                    result.error = state.error();
                    results().push_back(result);
                    break;
                }
                const double seconds = state.seconds();
                // The iteration cap ends the search for a body too short to reach minTime.
                if (seconds >= minTime || iterations >= 1000000000) {
                    const double each = seconds / static_cast<double>(iterations);
                    std::printf("%-40s %12.1f %-2s %12lld ", name.c_str(),
                                each * perUnit(benchmark->unit()), unitName(benchmark->unit()),
                                static_cast<long long>(iterations));
                    if (state.bytes() > 0)
                        std::printf(
                            " bytes_per_second=%sB/s",
                            humanRate(static_cast<double>(state.bytes()) / seconds).c_str());
                    for (const auto& [counter, value] : state.counters)
                        std::printf(" %s=%g", counter.c_str(), value);
                    if (!state.label().empty())
                        std::printf(" %s", state.label().c_str());
                    std::printf("\n");
                    std::fflush(stdout);
                    Result result;
                    result.name = name;
                    result.iterations = iterations;
                    result.time = each * perUnit(benchmark->unit());
                    result.unit = benchmark->unit();
                    result.bytesPerSecond = static_cast<double>(state.bytes()) / seconds;
                    result.itemsPerSecond = static_cast<double>(state.items()) / seconds;
                    result.label = state.label();
                    result.counters = state.counters;
                    results().push_back(result);
                    break;
                }
                // Aim at the minimum time with some margin, growing at most tenfold.
                const double factor = seconds <= 0 ? 10.0 : std::min(10.0, 1.4 * minTime / seconds);
                // With minTime 0.5, 1000 iterations in 0.2 s give the factor 0.7 / 0.2 = 3.5, so
                // 3500 come next. One iteration in 0.45 s gives about 1.56, which would truncate
                // back to 1; adding at least 1 keeps the loop moving.
                iterations = static_cast<IterationCount>(std::max<double>(
                    static_cast<double>(iterations) + 1, static_cast<double>(iterations) * factor));
            }
        }
    }
}

void Shutdown() {
    if (!outFile.empty())
        writeJson();
}

} // namespace benchmark
