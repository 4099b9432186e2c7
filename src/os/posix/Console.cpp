// POSIX: standard streams as UTF-8, arguments from argv, absolute paths from the current folder.
#include "os/RealSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

int descriptorOf(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

bool RealSystem::WriteStandardText(StandardStream stream, std::wstring_view text) {
    const std::string bytes = text::WideToUtf8(text);
    const int fd = descriptorOf(stream);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool RealSystem::ReadStandardInput(std::wstring& out) {
    std::string bytes;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    out = text::Utf8ToWide(bytes);
    return true;
}

std::vector<std::wstring> RealSystem::ProgramArguments(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        arguments.push_back(text::Utf8ToWide(argv[i]));
    return arguments;
}

std::wstring RealSystem::AbsolutePath(const std::wstring& path) {
    if (!path.empty() && path[0] == L'/')
        return path;
    // getcwd with a null buffer allocates a folder name of any length.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder)
        return {};
    std::wstring result = text::Utf8ToWide(folder.get());
    if (path.empty())
        return result;
    if (result.empty() || result.back() != L'/')
        result.push_back(L'/');
    return result + path;
}

} // namespace os
} // namespace TarvoSDK
