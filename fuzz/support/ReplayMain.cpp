// The plain main of a fuzz target: runs the target once on every file named on the command
// line, or found in a folder named there (in name order), so that a corpus replays under any
// compiler and sanitizer without libFuzzer. Fails when a check fails or nothing was replayed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support/Check.h"
#include "tests/support/Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const fs::path& argument) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_directory(argument, error)) {
        for (const auto& entry : fs::directory_iterator(argument, error)) {
            if (entry.is_regular_file(error))
                inputs.push_back(entry.path());
        }
        std::sort(inputs.begin(), inputs.end());
    } else if (fs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    tarvo_test::platform::SuppressErrorDialogs();
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> inputs = inputsOf(fs::u8path(argv[i]));
        if (inputs.empty())
            std::fprintf(stderr, "replay: no input in %s\n", argv[i]);
        for (const fs::path& input : inputs) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
            const std::string name = input.u8string();
            tarvo_fuzz::SetCurrentInput(name.c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++replayed;
        }
    }
    tarvo_fuzz::SetCurrentInput(nullptr);
    std::printf("replayed %lu inputs\n", static_cast<unsigned long>(replayed));
    return replayed > 0 ? 0 : 1;
}
