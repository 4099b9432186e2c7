// Windows: child processes for tests.
#include <cwchar>
#include <map>
#include <string>

#include "os/win32/WindowsSupport.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {
namespace {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

struct CaseInsensitiveLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return ::_wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};

HANDLE inheritableFile(const fs::path& path) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    return ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

struct ChildProcess::Impl {
    TempDir outputDir;
    PROCESS_INFORMATION info{};
    bool started = false;
    bool killed = false;
    DWORD startError = 0; // why the last attempt to start failed
};

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::wstring>& args,
                           const std::vector<EnvChange>& env,
                           const std::optional<std::string>& input)
    : impl_(new Impl) {
    std::wstring commandLine = quoteArgument(program.wstring());
    for (const auto& a : args)
        commandLine += L" " + quoteArgument(a);

    std::map<std::wstring, std::wstring, CaseInsensitiveLess> vars;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            const std::wstring entry(e);
            const auto eq = entry.find(L'=', 1); // entries like "=C:=C:\" start with '='
            if (eq != std::wstring::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::wstring environment;
    for (const auto& [name, value] : vars) {
        environment += name + L"=" + value;
        environment.push_back(L'\0');
    }
    environment.push_back(L'\0');

    TarvoSDK::os::win32::ScopedHandle out(inheritableFile(impl_->outputDir.path() / "out"));
    TarvoSDK::os::win32::ScopedHandle err(inheritableFile(impl_->outputDir.path() / "err"));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    TarvoSDK::os::win32::ScopedHandle in;
    if (input) {
        const fs::path inPath = impl_->outputDir.path() / "in";
        WriteBytes(inPath, *input);
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
        in = TarvoSDK::os::win32::ScopedHandle(
            ::CreateFileW(inPath.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, &attributes,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    startup.hStdInput = input ? in.get() : ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    // The program is named apart from the command line as well, so that a path longer than
    // MAX_PATH needs no search through the command line.
    const std::wstring application = program.wstring();
    // Under Wine on a loaded machine a start has been seen to fail now and then with no cause
    // in the child; a few more attempts, spaced out, keep such a moment from failing a test.
    DWORD pauseMilliseconds = 100;
    for (int attempt = 0; attempt < 5 && !impl_->started; ++attempt) {
        if (attempt > 0) {
            ::Sleep(pauseMilliseconds);
            pauseMilliseconds *= 2;
        }
        impl_->started = ::CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr,
                                          TRUE, CREATE_UNICODE_ENVIRONMENT, &environment[0],
                                          nullptr, &startup, &impl_->info) != 0;
        if (!impl_->started)
            impl_->startError = ::GetLastError();
    }
}

ChildProcess::~ChildProcess() {
    if (impl_->started) {
        if (running()) {
            kill();
            ::WaitForSingleObject(impl_->info.hProcess, INFINITE);
        }
        ::CloseHandle(impl_->info.hThread);
        ::CloseHandle(impl_->info.hProcess);
    }
    delete impl_;
}

bool ChildProcess::started() const {
    return impl_->started;
}

bool ChildProcess::running() {
    return impl_->started && ::WaitForSingleObject(impl_->info.hProcess, 0) == WAIT_TIMEOUT;
}

void ChildProcess::kill() {
    if (running()) {
        ::TerminateProcess(impl_->info.hProcess, 137);
        impl_->killed = true;
    }
}

std::int64_t ChildProcess::id() const {
    return impl_->started ? impl_->info.dwProcessId : 0;
}

std::string ChildProcess::outputSoFar() const {
    return ReadBytes(impl_->outputDir.path() / "out");
}

std::string ChildProcess::errorSoFar() const {
    return ReadBytes(impl_->outputDir.path() / "err");
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    ChildResult result;
    if (!impl_->started) {
        result.err = "the child did not start: error " + std::to_string(impl_->startError) + "\n";
        return result;
    }
    if (::WaitForSingleObject(impl_->info.hProcess, static_cast<DWORD>(timeout.count())) ==
        WAIT_TIMEOUT) {
        kill();
        ::WaitForSingleObject(impl_->info.hProcess, INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(impl_->info.hProcess, &code);
    result.killed = impl_->killed;
    result.exitCode = impl_->killed ? -1 : static_cast<int>(code);
    result.out = ReadBytes(impl_->outputDir.path() / "out");
    result.err = ReadBytes(impl_->outputDir.path() / "err");
    return result;
}

} // namespace tarvo_test
