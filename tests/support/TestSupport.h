// Helpers shared by the test programs: temporary folders, environment overrides, file bytes and
// child processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo_test {

namespace fs = std::filesystem;

// True in the Windows build, for tests whose expectations differ by platform.
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Marks the exported functions of the libraries in tests/modules/.
#if defined(_WIN32)
#define TARVO_TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVO_TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Conversions between UTF-8 and wide text for test data and output.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A fresh, empty folder below the system's temporary folder, removed with its contents on
// destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    // Full path of an entry inside the folder, as wide text.
    std::wstring file(std::wstring_view name) const;

private:
    fs::path path_;
};

// Sets (or, with a null value, removes) an environment variable and restores the previous
// state on destruction.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, std::string_view bytes);

// True for a lock file that the named locks keep beside a file (POSIX: ".NAME.lock" of the
// writer lock, ".NAME.mutex" of FileMutexObject), for tests that look at a folder's files.
bool IsLockFile(const fs::path& entry);

// The folder of the running test program, and a program built beside it (".exe" is added on
// Windows).
fs::path ProgramDir();
fs::path ProgramPath();
fs::path SiblingProgram(std::string_view name);

// A shared library built beside the test program from tests/modules/ (".dll" on Windows,
// ".so" elsewhere).
fs::path SiblingModule(std::string_view name);

// A shared library loaded into this process for the object's lifetime.
class SharedLibrary {
public:
    explicit SharedLibrary(const fs::path& file);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// An environment change for a child: a name and its value, or nullopt to remove it.
using EnvChange = std::pair<std::wstring, std::optional<std::wstring>>;

struct ChildResult {
    int exitCode = -1;   // the child's exit status; -1 when it was killed or could not start
    bool killed = false; // ended by Kill() or a signal
    std::string out;     // standard output, as bytes
    std::string err;     // standard error, as bytes
};

// A child process whose standard output and error go to files until it is waited for.
class ChildProcess {
public:
    // Starts `program` with `args` (not including the program itself) in an environment that
    // is this process's with `env` applied; its standard input is `input` when given, else
    // this process's. Check started() afterwards.
    ChildProcess(const fs::path& program, const std::vector<std::wstring>& args,
                 const std::vector<EnvChange>& env = {},
                 const std::optional<std::string>& input = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // True while the child runs.
    bool running();
    // Ends the child at once (SIGKILL / TerminateProcess).
    void kill();
    // The child's process id (0 when it did not start).
    std::int64_t id() const;
    // What it has written to its standard output and error so far.
    std::string outputSoFar() const;
    std::string errorSoFar() const;
    // Waits for the end (killing the child after `timeout`) and returns what it printed.
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::minutes(2));

private:
    struct Impl;
    Impl* impl_;
};

// Starts a child and waits for it.
ChildResult RunChild(const fs::path& program, const std::vector<std::wstring>& args,
                     const std::vector<EnvChange>& env = {},
                     std::chrono::milliseconds timeout = std::chrono::minutes(2));
// The same with `input` as the child's standard input.
ChildResult RunChildWithInput(const fs::path& program, const std::vector<std::wstring>& args,
                              const std::string& input, const std::vector<EnvChange>& env = {});

} // namespace tarvo_test
