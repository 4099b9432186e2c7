// Windows: standard streams as console text or UTF-8, arguments from the wide command line,
// full paths by the system's rules.
#include "os/RealSystem.h"
#include "os/win32/WindowsSupport.h"
#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

HANDLE handleOf(StandardStream stream) {
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// WriteConsoleW and WriteFile take 32-bit counts and may write less than asked.
constexpr std::size_t kChunk = 1u << 15;

bool writeConsole(HANDLE handle, std::wstring_view text) {
    while (!text.empty()) {
        const DWORD size = static_cast<DWORD>(text.size() < kChunk ? text.size() : kChunk);
        DWORD written = 0;
        if (!::WriteConsoleW(handle, text.data(), size, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

bool writeBytes(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD size = static_cast<DWORD>(left < kChunk ? left : kChunk);
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, size, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool readConsole(HANDLE handle, std::wstring& out) {
    wchar_t buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!::ReadConsoleW(handle, buffer, static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])),
                            &read, nullptr))
            return false;
        const std::wstring_view text(buffer, read);
        const std::size_t end = text.find(L'\x1A'); // Ctrl+Z ends console input
        out.append(text.substr(0, end));
        if (read == 0 || end != std::wstring_view::npos)
            return true;
    }
}

bool readBytes(HANDLE handle, std::wstring& out) {
    std::string bytes;
    char buffer[1 << 14];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(handle, buffer, sizeof(buffer), &read, nullptr)) {
            // The writing end of a pipe was closed: the input is complete.
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                break;
            return false;
        }
        if (read == 0)
            break;
        bytes.append(buffer, read);
    }
    out = text::Utf8ToWide(bytes);
    return true;
}

} // namespace

bool RealSystem::ReadStandardInput(std::wstring& out) {
    out.clear();
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    if (isConsoleHandle(handle))
        return readConsole(handle, out);
    return readBytes(handle, out);
}

bool RealSystem::WriteStandardText(StandardStream stream, std::wstring_view text) {
    const HANDLE handle = handleOf(stream);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    if (isConsoleHandle(handle))
        return writeConsole(handle, text);
    return writeBytes(handle, text::WideToUtf8(text));
}

std::vector<std::wstring> RealSystem::ProgramArguments(int, char**) {
    // The narrow argv holds the text in the ANSI code page, which cannot carry every character.
    auto arguments = CommandLineArguments();
    return arguments ? *arguments : std::vector<std::wstring>();
}

std::wstring RealSystem::AbsolutePath(const std::wstring& path) {
    if (path.empty())
        return win32::ReadGrowing(
            [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    return win32::ReadGrowing([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

} // namespace os
} // namespace TarvoSDK
