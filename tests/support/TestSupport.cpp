/*
 * Gives tests their surroundings: temporary folders, environment changes, file bytes, and the
 * programs and libraries beside the running one. The folder, environment and library classes act
 * in the constructor and undo it in the destructor, so scope decides how long the effect lasts.
 * The two functions at the end wrap ChildProcess for tests that need only the child's result.
 */
#include "tests/support/TestSupport.h"

#if defined(_WIN32)
#include "os/win32/WindowsSupport.h"
#else
#include <dlfcn.h>
#endif

#include <fstream>
#include <random>
#include <stdexcept>

#include "os/System.h"
#include "rules/Utf.h"

namespace tarvo_test {

std::wstring Widen(std::string_view utf8) {
    return TarvoSDK::text::Utf8ToWide(utf8);
}
std::string Narrow(std::wstring_view wide) {
    return TarvoSDK::text::WideToUtf8(wide);
}

TempDir::TempDir() {
    std::random_device device;
    std::mt19937_64 generator(device());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // create_directory returns true only for a folder it has made, so a name already taken
        // leads to another try and not to a shared folder.
        const fs::path candidate = base / ("tarvo-test-" + std::to_string(generator()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code error;
    // Entries made read-only by a test must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The iterator enters a folder at the next increment, so a folder closed to its owner is
        // opened up just in time.
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator does not visit path_ itself. Error codes are used because an exception leaving
    // this destructor would end the program.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::wstring TempDir::file(std::wstring_view name) const {
    return (path_ / fs::path(std::wstring(name))).wstring();
}

ScopedEnv::ScopedEnv(const wchar_t* name, const wchar_t* value)
    : name_(name), previous_(TarvoSDK::os::Real().GetEnvironmentValue(name)) {
    if (value)
        TarvoSDK::os::Real().SetEnvironmentValue(name, value);
    else
        TarvoSDK::os::Real().UnsetEnvironmentValue(name);
}

// Restores what the constructor found, so objects for the same name must end in reverse order of
// creation.
ScopedEnv::~ScopedEnv() {
    if (previous_)
        TarvoSDK::os::Real().SetEnvironmentValue(name_.c_str(), previous_->c_str());
    else
        TarvoSDK::os::Real().UnsetEnvironmentValue(name_.c_str());
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

bool IsLockFile(const fs::path& entry) {
    const std::wstring name = entry.filename().wstring();
    const auto endsWith = [&](std::wstring_view end) {
        // Asks for a character between the leading dot and the ending: ".a.lock" has 7, more than
        // 5 + 1, but ".lock" has too few. It also keeps the subtraction below from wrapping.
        return name.size() > end.size() + 1 &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return !name.empty() && name[0] == L'.' && (endsWith(L".lock") || endsWith(L".mutex"));
}

fs::path ProgramPath() {
    return fs::path(TarvoSDK::os::Real().ProgramPath());
}

fs::path ProgramDir() {
    return ProgramPath().parent_path();
}

fs::path SiblingProgram(std::string_view name) {
    fs::path program = ProgramDir() / fs::path(std::string(name));
#if defined(_WIN32)
    program += ".exe";
#endif
    return program;
}

fs::path SiblingModule(std::string_view name) {
    fs::path module = ProgramDir() / fs::path(std::string(name));
#if defined(_WIN32)
    module += ".dll";
#else
    module += ".so";
#endif
    return module;
}

SharedLibrary::SharedLibrary(const fs::path& file) {
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(::LoadLibraryW(file.wstring().c_str()));
#else
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call. Failure
    // leaves handle_ null and throws nothing, so callers check loaded().
    handle_ = ::dlopen(file.string().c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

SharedLibrary::~SharedLibrary() {
    if (!handle_)
        return;
#if defined(_WIN32)
    ::FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    ::dlclose(handle_);
#endif
}

// The address must not be used once this object is gone, as the destructor lets go of the library.
void* SharedLibrary::symbol(const char* name) const {
    if (!handle_)
        return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return ::dlsym(handle_, name);
#endif
}

ChildResult RunChild(const fs::path& program, const std::vector<std::wstring>& args,
                     const std::vector<EnvChange>& env, std::chrono::milliseconds timeout) {
    ChildProcess child(program, args, env);
    return child.wait(timeout);
}

ChildResult RunChildWithInput(const fs::path& program, const std::vector<std::wstring>& args,
                              const std::string& input, const std::vector<EnvChange>& env) {
    // An empty input still counts as given, so the child does not fall back to this process's
    // standard input.
    ChildProcess child(program, args, env, input);
    return child.wait();
}

} // namespace tarvo_test
