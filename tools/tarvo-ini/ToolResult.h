// What one run of tarvo-ini produces: standard output, at most one line for standard error,
// and the exit status.
#pragma once

#include <string>

namespace tarvo_ini {

constexpr int kExitSuccess = 0;
constexpr int kExitAbsent = 1; // the section or key is absent
constexpr int kExitFailed = 2; // bad usage, refused input, or a failed write

struct ToolResult {
    int status = kExitSuccess;
    std::wstring out;
    std::wstring error; // without the program's name and the line break
    std::wstring note;  // a remark for standard error before the error, if any

    static ToolResult Output(std::wstring text) {
        ToolResult result;
        result.out = std::move(text);
        return result;
    }
    static ToolResult Failure(int status, std::wstring message) {
        ToolResult result;
        result.status = status;
        result.error = std::move(message);
        return result;
    }
};

} // namespace tarvo_ini
