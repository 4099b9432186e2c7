// A runner for comparisons: the contenders of one comparison (libraries, or ours and the floor
// of an operation) are measured in turns rather than one after the other. Each repetition
// runs one batch of every contender, starting one contender further each time, so that no
// contender runs twice in a row: none finds its own data still in the processor's caches from
// its previous batch, and a slow drift of the machine's load reaches all of them alike. A
// batch is as many operations as last about --batch_us (at least one), so that an operation
// of that length or more runs alone. A contender's figure is the median of its batches' times
// per operation.
//
// Options, named as Google Benchmark names them where it has them:
//   --benchmark_filter=REGEX       only the contenders whose name matches
//   --benchmark_repetitions=N      repetitions of every comparison (default 30)
//   --batch_us=N                   the length of a batch in microseconds (default 200)
//   --benchmark_out=FILE           also write the results as JSON, in the fields of Google
//                                  Benchmark's report (times in nanoseconds), with the
//                                  quartiles of the batches beside the median
// Other options of Google Benchmark (--benchmark_min_time, --benchmark_out_format, ...) are
// ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo_bench {

struct Contender {
    std::string name; // "workload/contender/size/encoding", as the report expects
    // When set, the contender is not run and this is reported instead of a time.
    std::string problem;
    // Before its first batch and after its last one, not timed. A set-up that returns false
    // reports `failure`.
    std::function<bool()> setUp = [] { return true; };
    std::function<void()> tearDown = [] {};
    // Before each operation, not timed; empty when there is nothing to do.
    std::function<void()> prepare;
    // The operation that is timed; false when it failed (the contender then stops with
    // `failure`).
    std::function<bool()> operation;
    std::string failure = "the operation failed";
    // Bytes that one operation processes, for a rate in the report; 0 for none.
    std::int64_t bytesPerOperation = 0;
};

using Comparison = std::vector<Contender>;

// Runs every comparison with the options of the command line and writes the results; the
// program's exit status.
int RunComparisons(const std::vector<Comparison>& comparisons, int argc, char** argv);

} // namespace tarvo_bench
