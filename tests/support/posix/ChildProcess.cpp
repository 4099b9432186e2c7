// POSIX: child processes for tests.
#include <fcntl.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): kill() is POSIX, not in <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "tests/support/TestSupport.h"

// POSIX leaves the declaration to the program; glibc also has one with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace tarvo_test {

struct ChildProcess::Impl {
    TempDir outputDir;
    pid_t pid = -1;
    bool finished = false;
    bool killed = false;
    int status = 0;
};

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::wstring>& args,
                           const std::vector<EnvChange>& env,
                           const std::optional<std::string>& input)
    : impl_(new Impl) {
    std::vector<std::string> argv{program.string()};
    for (const auto& a : args)
        argv.push_back(Narrow(a));
    std::vector<char*> argp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value)
            vars[Narrow(name)] = Narrow(*value);
        else
            vars.erase(Narrow(name));
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : vars)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = (impl_->outputDir.path() / "out").string();
    const std::string err = (impl_->outputDir.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string in = (impl_->outputDir.path() / "in").string();
    if (input) {
        WriteBytes(in, *input);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    if (posix_spawn(&impl_->pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
        impl_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (started() && !impl_->finished) {
        kill();
        wait();
    }
    delete impl_;
}

bool ChildProcess::started() const {
    return impl_->pid > 0;
}

bool ChildProcess::running() {
    if (!started() || impl_->finished)
        return false;
    const pid_t r = ::waitpid(impl_->pid, &impl_->status, WNOHANG);
    if (r == impl_->pid) {
        impl_->finished = true;
        return false;
    }
    return true;
}

void ChildProcess::kill() {
    if (started() && !impl_->finished) {
        ::kill(impl_->pid, SIGKILL);
        impl_->killed = true;
    }
}

std::int64_t ChildProcess::id() const {
    return started() ? impl_->pid : 0;
}

std::string ChildProcess::outputSoFar() const {
    return ReadBytes(impl_->outputDir.path() / "out");
}

std::string ChildProcess::errorSoFar() const {
    return ReadBytes(impl_->outputDir.path() / "err");
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    ChildResult result;
    if (!started())
        return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            ::waitpid(impl_->pid, &impl_->status, 0);
            impl_->finished = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(impl_->status)) {
        result.exitCode = WEXITSTATUS(impl_->status);
    } else {
        result.killed = true;
    }
    result.killed = result.killed || impl_->killed;
    result.out = ReadBytes(impl_->outputDir.path() / "out");
    result.err = ReadBytes(impl_->outputDir.path() / "err");
    return result;
}

} // namespace tarvo_test
