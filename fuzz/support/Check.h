// Checks of the fuzz targets: a failed check prints what failed and aborts, which libFuzzer
// reports as a finding and the replay program as a failed run.
#pragma once

namespace tarvo_fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition);

// The input that the replay program runs now (null under libFuzzer), named in failure reports.
void SetCurrentInput(const char* name);

} // namespace tarvo_fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::tarvo_fuzz::Fail(__FILE__, __LINE__, #condition);                                    \
    } while (false)
