// A folder of a benchmark's own files under the temporary folder, removed with the object.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tarvo_bench {

class TempFolder {
public:
    // A new folder named `prefix` and a random number.
    explicit TempFolder(const std::string& prefix = "tarvo-bench-") {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tarvo_bench
