// A small stand-in for Google Benchmark in the Windows cross build, where no package of it
// exists: the subset of its interface that bench/*.cpp uses, with the same meaning. Times are
// wall-clock times; the iteration count grows until a run lasts --benchmark_min_time (0.5 s).
// --benchmark_out=FILE (with --benchmark_out_format=json) also writes the results as Google
// Benchmark's JSON report does: the same fields for names, times, counters and errors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

using IterationCount = std::int64_t;

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

// One attempt at a benchmark: the iteration count and arguments go in, and the time, totals, label
// or error come out for the runner. The range-for loop over it is the timed part; code before and
// after the loop is not timed.
class State {
public:
    // The type of the loop variable in for (auto _ : state); the attribute avoids a warning that
    // the variable is unused.
    struct __attribute__((unused)) Value {};
    class Iterator {
    public:
        Iterator(State* state, IterationCount left) : state_(state), left_(left) {}
        Value operator*() const { return {}; }
        Iterator& operator++() {
            --left_;
            return *this;
        }
        // The other iterator is ignored, as the count alone decides. With 3 iterations the result
        // is true at 3, 2 and 1; at 0 it stops the clock before the loop is left, so later code is
        // not timed.
        bool operator!=(const Iterator&) {
            if (left_ > 0)
                return true;
            state_->finish();
            return false;
        }

    private:
        State* state_;
        IterationCount left_;
    };

    State(IterationCount iterations, std::vector<std::int64_t> ranges)
        : iterations_(iterations), ranges_(std::move(ranges)) {}

    Iterator begin();
    Iterator end() { return Iterator(this, 0); }

    std::int64_t range(std::size_t index = 0) const {
        return index < ranges_.size() ? ranges_[index] : 0;
    }
    IterationCount iterations() const { return iterations_; }
    void SetLabel(const std::string& label) { label_ = label; }
    // A total for the whole run, not per iteration, as the runner divides it by the run's seconds:
    // 1000 iterations of 4096 bytes are 4096000.
    void SetBytesProcessed(std::int64_t bytes) { bytes_ = bytes; }
    void SetItemsProcessed(std::int64_t items) { items_ = items; }
    void SkipWithError(const char* message) {
        error_ = message;
        iterations_ = 0;
    }
    void PauseTiming();
    void ResumeTiming();

    // Reported as set, with no division by iterations or time.
    std::map<std::string, double> counters;

    // For the runner.
    double seconds() const { return seconds_; }
    const std::string& label() const { return label_; }
    const std::string& error() const { return error_; }
    std::int64_t bytes() const { return bytes_; }
    std::int64_t items() const { return items_; }

private:
    void finish();

    IterationCount iterations_;
    std::vector<std::int64_t> ranges_;
    std::string label_;
    std::string error_;
    std::int64_t bytes_ = 0;
    std::int64_t items_ = 0;
    double seconds_ = 0;
    std::int64_t started_ = 0;
    bool running_ = false;
};

// The empty assembly claims to read the value and memory, so the compiler must really compute the
// value and finish pending stores, though the statement emits no instruction of its own.
template <typename T> inline void DoNotOptimize(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// Also claims to change the value, so the compiler cannot reuse what it knew about it beforehand.
template <typename T> inline void DoNotOptimize(T& value) {
    asm volatile("" : "+r,m"(value) : : "memory");
}

inline void ClobberMemory() {
    asm volatile("" : : : "memory");
}

namespace internal {

class Benchmark {
public:
    Benchmark(std::string benchmarkName, std::function<void(State&)> run)
        : name_(std::move(benchmarkName)), function_(std::move(run)) {}
    // Each Arg or Args call adds one run: Arg(8)->Arg(64) gives two runs, Args({8, 64}) one run
    // with range(0) 8 and range(1) 64.
    Benchmark* Arg(std::int64_t value) {
        args_.push_back({value});
        return this;
    }
    Benchmark* Args(const std::vector<std::int64_t>& values) {
        args_.push_back(values);
        return this;
    }
    Benchmark* Apply(void (*apply)(Benchmark*)) {
        apply(this);
        return this;
    }
    Benchmark* Unit(TimeUnit unit) {
        unit_ = unit;
        return this;
    }
    // Changes only the reported name, which gets /real_time at its end; the measurement is the
    // same either way.
    Benchmark* UseRealTime() {
        realTime_ = true;
        return this;
    }

    const std::string& name() const { return name_; }
    void Run(State& state) const { function_(state); }
    const std::vector<std::vector<std::int64_t>>& args() const { return args_; }
    TimeUnit unit() const { return unit_; }
    bool realTime() const { return realTime_; }

private:
    std::string name_;
    std::function<void(State&)> function_;
    std::vector<std::vector<std::int64_t>> args_;
    TimeUnit unit_ = kNanosecond;
    bool realTime_ = false;
};

Benchmark* Register(std::string name, std::function<void(State&)> function);

} // namespace internal

// A benchmark made at run time, such as a lambda with its captured arguments.
template <typename Function>
internal::Benchmark* RegisterBenchmark(const std::string& name, Function&& function) {
    // std::function needs a callable that can be copied, so a lambda that captures a
    // std::unique_ptr does not compile here.
    return internal::Register(name, std::function<void(State&)>(std::forward<Function>(function)));
}

void Initialize(int* argc, char** argv);
void RunSpecifiedBenchmarks();
void Shutdown();

} // namespace benchmark

#define TARVO_BENCHMARK_CONCAT2(a, b) a##b
#define TARVO_BENCHMARK_CONCAT(a, b) TARVO_BENCHMARK_CONCAT2(a, b)
// Registers during static initialisation. The macro ends in the returned pointer, so
// BENCHMARK(f)->Arg(8) can follow it.
#define BENCHMARK(function)                                                                        \
    static ::benchmark::internal::Benchmark* TARVO_BENCHMARK_CONCAT(tarvoBenchmark, __LINE__)      \
        __attribute__((unused)) = ::benchmark::internal::Register(#function, function)
#define BENCHMARK_MAIN()                                                                           \
    int main(int argc, char** argv) {                                                              \
        ::benchmark::Initialize(&argc, argv);                                                      \
        ::benchmark::RunSpecifiedBenchmarks();                                                     \
        ::benchmark::Shutdown();                                                                   \
        return 0;                                                                                  \
    }
