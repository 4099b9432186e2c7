// What the comparison runner found for each contender, on the console and as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo_bench {

struct ContenderResult {
    std::string name;
    std::string error; // set when the contender did not run to the end
    std::int64_t bytesPerOperation = 0;
    std::int64_t operationsPerBatch = 0;
    std::size_t repetitions = 0;
    // Seconds per operation over the repetitions' batches.
    double median = 0;
    double lowerQuartile = 0;
    double upperQuartile = 0;
    double fastest = 0;
    double slowest = 0;

    // Sets the figures from one time per operation per repetition.
    void SetSamples(std::vector<double> perOperation, std::int64_t batch);
};

void PrintHeader(int repetitions, double batchSeconds);
void PrintResult(const ContenderResult& result);
// False when the file cannot be written.
bool WriteJson(const std::string& path, const std::vector<ContenderResult>& results,
               int repetitions, double batchSeconds);

// `text` as a JSON string: quoted, with quotes and backslashes escaped and control characters
// left out.
std::string JsonText(const std::string& text);

} // namespace tarvo_bench
