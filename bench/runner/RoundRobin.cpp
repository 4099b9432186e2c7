#include "bench/runner/RoundRobin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "bench/runner/RunResults.h"

namespace tarvo_bench {
namespace {

struct Options {
    std::string filter = ".";
    long repetitions = 30;
    double batchSeconds = 200e-6;
    std::string out;
};

// The value of `--name=value` when `arg` is that option, else null.
const char* OptionValue(const char* arg, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (const char* value = OptionValue(arg, "--benchmark_filter")) {
            options.filter = value;
        } else if (const char* count = OptionValue(arg, "--benchmark_repetitions")) {
            options.repetitions = std::max(1L, std::strtol(count, nullptr, 10));
        } else if (const char* micro = OptionValue(arg, "--batch_us")) {
            options.batchSeconds = std::max(1.0, std::strtod(micro, nullptr)) * 1e-6;
        } else if (const char* file = OptionValue(arg, "--benchmark_out")) {
            options.out = file;
        } else if (std::strncmp(arg, "--benchmark_", 12) == 0) {
            // Google Benchmark's other options, meant for the programs that use it.
            if (!OptionValue(arg, "--benchmark_out_format") &&
                !OptionValue(arg, "--benchmark_min_time"))
                std::fprintf(stderr, "ignored: %s\n", arg);
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg);
            return false;
        }
    }
    return true;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `count` operations of `contender`; their time in seconds, without the preparations,
// or a negative value when one failed.
double TimeBatch(const Contender& contender, std::int64_t count) {
    if (!contender.prepare) {
        const Clock::time_point start = Clock::now();
        for (std::int64_t i = 0; i < count; ++i)
            if (!contender.operation())
                return -1;
        return SecondsSince(start);
    }
    double total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        contender.prepare();
        const Clock::time_point start = Clock::now();
        if (!contender.operation())
            return -1;
        total += SecondsSince(start);
    }
    return total;
}

// How many operations make a batch of about `target` seconds. The operations it runs also warm
// the contender up; a negative count when one failed.
std::int64_t BatchSize(const Contender& contender, double target) {
    double fastest = 0;
    for (int trial = 0; trial < 3; ++trial) {
        const double seconds = TimeBatch(contender, 1);
        if (seconds < 0)
            return -1;
        fastest = trial == 0 ? seconds : std::min(fastest, seconds);
        if (seconds >= target)
            break;
    }
    if (fastest >= target)
        return 1;
    return static_cast<std::int64_t>(std::min(1e6, std::ceil(target / std::max(fastest, 1e-9))));
}

struct Running {
    const Contender* contender;
    ContenderResult result;
    std::int64_t batch = 0;
    std::vector<double> perOperation; // one per repetition
};

void Measure(const Comparison& comparison, const Options& options, const std::regex& filter,
             std::vector<ContenderResult>& results) {
    std::vector<Running> running;
    for (const Contender& contender : comparison) {
        if (!std::regex_search(contender.name, filter))
            continue;
        Running entry{&contender, {}, 0, {}};
        entry.result.name = contender.name;
        entry.result.error = contender.problem;
        entry.result.bytesPerOperation = contender.bytesPerOperation;
        running.push_back(std::move(entry));
    }
    std::vector<Running*> active;
    for (Running& entry : running) {
        if (!entry.result.error.empty())
            continue;
        if (!entry.contender->setUp()) {
            entry.result.error = entry.contender->failure;
            continue;
        }
        entry.batch = BatchSize(*entry.contender, options.batchSeconds);
        if (entry.batch < 0) {
            entry.result.error = entry.contender->failure;
            entry.contender->tearDown();
            continue;
        }
        active.push_back(&entry);
    }
    for (int repetition = 0; repetition < options.repetitions; ++repetition) {
        const std::size_t count = active.size();
        for (std::size_t turn = 0; turn < count; ++turn) {
            Running& entry = *active[(static_cast<std::size_t>(repetition) + turn) % count];
            if (!entry.result.error.empty())
                continue;
            const double seconds = TimeBatch(*entry.contender, entry.batch);
            if (seconds < 0)
                entry.result.error = entry.contender->failure;
            else
                entry.perOperation.push_back(seconds / static_cast<double>(entry.batch));
        }
    }
    for (Running* entry : active) {
        entry->contender->tearDown();
        if (entry->result.error.empty())
            entry->result.SetSamples(entry->perOperation, entry->batch);
    }
    for (Running& entry : running) {
        PrintResult(entry.result);
        results.push_back(entry.result);
    }
}

} // namespace

int RunComparisons(const std::vector<Comparison>& comparisons, int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    const std::regex filter(options.filter);
    std::vector<ContenderResult> results;
    PrintHeader(static_cast<int>(options.repetitions), options.batchSeconds);
    for (const Comparison& comparison : comparisons)
        Measure(comparison, options, filter, results);
    if (!options.out.empty() &&
        !WriteJson(options.out, results, static_cast<int>(options.repetitions),
                   options.batchSeconds))
        return 1;
    return 0;
}

} // namespace tarvo_bench
