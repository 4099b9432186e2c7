#include "fuzz/support/Check.h"

#include <cstdio>
#include <cstdlib>

namespace tarvo_fuzz {
namespace {
const char* gCurrentInput = nullptr;
} // namespace

void SetCurrentInput(const char* name) {
    gCurrentInput = name;
}

void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    if (gCurrentInput)
        std::fprintf(stderr, "input: %s\n", gCurrentInput);
    std::fflush(stderr);
    std::abort();
}

} // namespace tarvo_fuzz
