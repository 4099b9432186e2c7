// Prints what the OS layer says about this process, for tests that need a fresh program.
//   probe_os module   the program's own module path and its program path, one per line
//   probe_os args...  the command line as arguments, one per line, hexadecimal UTF-8
#include <cstdio>
#include <cstring>
#include <string>

#include "os/System.h"
#include "rules/Utf.h"

namespace {

std::string hex(const std::wstring& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : TarvoSDK::text::WideToUtf8(text)) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

// A function of this program, whose module is the program itself.
std::wstring ownModule() {
    return TarvoSDK::os::Real().ModulePathOf(reinterpret_cast<const void*>(&ownModule));
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "module") == 0) {
        std::printf("%s\n%s\n", hex(ownModule()).c_str(),
                    hex(TarvoSDK::os::Real().ProgramPath()).c_str());
        return 0;
    }
    if (std::strcmp(mode, "args") == 0) {
        const auto arguments = TarvoSDK::os::Real().CommandLineArguments();
        if (!arguments)
            return 3;
        for (const std::wstring& argument : *arguments)
            std::printf("%s\n", hex(argument).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: probe_os module|args ...\n");
    return 2;
}
