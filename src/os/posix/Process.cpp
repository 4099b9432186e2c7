// POSIX: module paths and the command line.
#include "os/RealSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

// The resolved absolute form of `path`, of any length (realpath allocates it).
std::wstring absoluteFromBytes(const char* path) {
    if (!path || !*path)
        return {};
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr),
                                                               &std::free);
    if (resolved)
        return text::Utf8ToWide(resolved.get());
    return text::Utf8ToWide(path);
}

} // namespace

std::wstring RealSystem::ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* module = nullptr;
    if (!address ||
        ::dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0)
        return {};
    // The program itself has no name of its own in the loader's list (dli_fname is then only
    // what argv[0] said, possibly relative to a folder the process has left).
    if (!module || !module->l_name || !*module->l_name)
        return ProgramPath();
    return absoluteFromBytes(module->l_name);
}

std::wstring RealSystem::ProgramPath() {
    // readlink cuts without telling; a result that fills the buffer may have been cut.
    for (std::size_t size = 256; size <= (std::size_t{1} << 20); size *= 4) {
        std::string buffer(size, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), size);
        if (n <= 0)
            return {};
        if (static_cast<std::size_t>(n) < size) {
            buffer.resize(static_cast<std::size_t>(n));
            return text::Utf8ToWide(buffer);
        }
    }
    return {};
}

std::optional<std::vector<std::wstring>> RealSystem::CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> arguments;
    std::size_t start = 0;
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
