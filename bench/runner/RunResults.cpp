#include "bench/runner/RunResults.h"

#include <algorithm>
#include <cstdio>

namespace tarvo_bench {
namespace {

// The value below which `share` of the sorted samples lie, between neighbours.
double Quantile(const std::vector<double>& sorted, double share) {
    const double position = share * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = position - static_cast<double>(below);
    return sorted[below] * (1 - weight) + sorted[above] * weight;
}

std::string TimeText(double seconds) {
    const char* unit = "ns";
    double value = seconds * 1e9;
    if (seconds >= 1) {
        unit = "s";
        value = seconds;
    } else if (seconds >= 1e-3) {
        unit = "ms";
        value = seconds * 1e3;
    } else if (seconds >= 1e-6) {
        unit = "us";
        value = seconds * 1e6;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", value, unit);
    return text;
}

std::string Nanoseconds(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", seconds * 1e9);
    return text;
}

} // namespace

void ContenderResult::SetSamples(std::vector<double> perOperation, std::int64_t batch) {
    std::sort(perOperation.begin(), perOperation.end());
    operationsPerBatch = batch;
    repetitions = perOperation.size();
    if (perOperation.empty())
        return;
    median = Quantile(perOperation, 0.5);
    lowerQuartile = Quantile(perOperation, 0.25);
    upperQuartile = Quantile(perOperation, 0.75);
    fastest = perOperation.front();
    slowest = perOperation.back();
}

void PrintHeader(int repetitions, double batchSeconds) {
    std::printf("Contenders of each comparison in turns: %d repetitions, batches of about %s\n",
                repetitions, TimeText(batchSeconds).c_str());
    std::printf("%-44s %10s   %-23s %s\n", "Benchmark", "Median", "Quartiles", "Batches");
    std::fflush(stdout);
}

void PrintResult(const ContenderResult& result) {
    if (!result.error.empty()) {
        std::printf("%-44s ERROR OCCURRED: '%s'\n", result.name.c_str(), result.error.c_str());
    } else {
        const std::string quartiles =
            TimeText(result.lowerQuartile) + " - " + TimeText(result.upperQuartile);
        std::printf("%-44s %10s   %-23s %lld x %lld\n", result.name.c_str(),
                    TimeText(result.median).c_str(), quartiles.c_str(),
                    static_cast<long long>(result.repetitions),
                    static_cast<long long>(result.operationsPerBatch));
    }
    std::fflush(stdout);
}

bool WriteJson(const std::string& path, const std::vector<ContenderResult>& results,
               int repetitions, double batchSeconds) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(out, R"({
  "context": {"runner": "round-robin", "repetitions": %d, "batch_ns": %s},
  "benchmarks": [)",
                 repetitions, Nanoseconds(batchSeconds).c_str());
    const char* separator = "";
    for (const ContenderResult& r : results) {
        std::fprintf(out, R"(%s
    {"name": %s, "run_name": %s, "run_type": "iteration")",
                     separator, JsonText(r.name).c_str(), JsonText(r.name).c_str());
        separator = ",";
        if (!r.error.empty()) {
            std::fprintf(out, R"(, "error_occurred": true, "error_message": %s})",
                         JsonText(r.error).c_str());
            continue;
        }
        const std::string median = Nanoseconds(r.median);
        std::fprintf(
            out,
            R"(, "repetitions": %lld, "batch_operations": %lld, "iterations": %lld)"
            R"(, "real_time": %s, "cpu_time": %s, "time_unit": "ns")"
            R"(, "lower_quartile": %s, "upper_quartile": %s, "fastest": %s)"
            R"(, "slowest": %s)",
            static_cast<long long>(r.repetitions), static_cast<long long>(r.operationsPerBatch),
            static_cast<long long>(r.operationsPerBatch) * static_cast<long long>(r.repetitions),
            median.c_str(), median.c_str(), Nanoseconds(r.lowerQuartile).c_str(),
            Nanoseconds(r.upperQuartile).c_str(), Nanoseconds(r.fastest).c_str(),
            Nanoseconds(r.slowest).c_str());
        if (r.bytesPerOperation > 0 && r.median > 0)
            std::fprintf(out, R"(, "bytes_per_second": %.6g)",
                         static_cast<double>(r.bytesPerOperation) / r.median);
        std::fprintf(out, "}");
    }
    std::fprintf(out, "\n  ]\n}\n");
    return std::fclose(out) == 0;
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

} // namespace tarvo_bench
