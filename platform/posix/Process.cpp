// POSIX: module paths and the command line.
#include "platform/os/Process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/text/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// Resolves links and relative parts through realpath. When that fails, for instance because the
// file is gone, the path is converted as given and may stay relative. Null or empty input gives an
// empty result.
std::wstring absoluteFromBytes(const char* path) {
    if (!path || !*path)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(path, resolved))
        return text::Utf8ToWide(resolved);
    return text::Utf8ToWide(path);
}

} // namespace

std::wstring ModulePathOf(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return absoluteFromBytes(info.dli_fname);
}

std::wstring OwnModulePath() {
    // The address of this very function lies in the module this code is linked into, so the lookup
    // finds that shared library, or the program when linked statically.
    return ModulePathOf(reinterpret_cast<const void*>(&OwnModulePath));
}

std::wstring ProgramPath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    // readlink writes no terminator; the buffer's extra element keeps this index in range even
    // when PATH_MAX bytes came back.
    buffer[n] = '\0';
    return text::Utf8ToWide(buffer);
}

std::optional<std::vector<std::wstring>> CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> arguments;
    std::size_t start = 0;
    // A NUL ends each argument, so "a\0\0b\0" gives "a", "" and "b": empty arguments survive, and
    // the final NUL adds none.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.push_back(text::Utf8ToWide(std::string_view(bytes).substr(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

} // namespace os
} // namespace TarvoSDK
