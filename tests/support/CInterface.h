// Helpers of the tests of the C interface: a handle that closes itself, and reads that return
// the status together with what the caller's buffer received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tarvo/tarvo.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {

struct CloseSettings {
    void operator()(tarvo_settings* settings) const { tarvo_close(settings); }
};
using SettingsHandle = std::unique_ptr<tarvo_settings, CloseSettings>;

// A handle on exactly `path` (UTF-8); fails the test when it cannot be opened.
inline SettingsHandle OpenSettings(const std::wstring& path) {
    tarvo_settings* settings = nullptr;
    EXPECT_EQ(tarvo_open(Narrow(path).c_str(), &settings), TARVO_OK) << tarvo_last_error();
    return SettingsHandle(settings);
}

struct TextRead {
    tarvo_status status = -1;
    std::string text;
};

// A UTF-8 text read into a buffer large enough for any value of the tests.
inline TextRead ReadText(tarvo_settings* settings, const char* section, const char* key,
                         const char* fallback = nullptr) {
    std::vector<char> buffer(4096, '#');
    TextRead read;
    read.status =
        tarvo_get_text(settings, section, key, fallback, buffer.data(), buffer.size(), nullptr);
    read.text = buffer.data();
    return read;
}

// The names of a name list of `count` names, walked by count.
template <typename Char>
std::vector<std::basic_string<Char>> NamesOf(const Char* list, std::size_t count) {
    std::vector<std::basic_string<Char>> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

} // namespace tarvo_test
