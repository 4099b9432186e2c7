// A folder of benchmark files in the temporary folder, removed with everything in it when the
// workspace goes.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace tarvo_peers {

class Workspace {
public:
    explicit Workspace(const std::string& prefix) {
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(device()));
        std::filesystem::create_directories(folder_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The full name of `name` in the folder, in UTF-8.
    std::string File(const std::string& name) const { return (folder_ / name).u8string(); }

private:
    std::filesystem::path folder_;
};

} // namespace tarvo_peers
