// The four profile functions of tarvoutil, on the process's engine: where a file named without
// a folder lies, and the thread's last error of each call.
#include "tarvoutil/Profile.h"

#include <string>

#include "os/LastError.h"
#include "os/System.h"
#include "rules/PathRules.h"
#include "util/ini/Engine.h"

namespace TarvoSDK {
namespace Util {
namespace {

// The file that a caller's file name means. A name without any folder lies in the Windows
// folder, as the system's functions read and write it; on POSIX, which has none, it stays
// relative to the current folder. Every other name (and a null one) is used as given.
class ProfileFile {
public:
    explicit ProfileFile(const wchar_t* file) : path_(file) {
        if (!file || !pathrules::IsBareName(file, pathrules::NativeStyle()))
            return;
        const std::wstring folder = os::Current().WindowsFolder();
        if (folder.empty())
            return;
        resolved_ = pathrules::Append(folder, file, pathrules::NativeStyle());
        path_ = resolved_.c_str();
    }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const wchar_t* c_str() const { return path_; }

private:
    std::wstring resolved_;
    const wchar_t* path_;
};

// One call: the file it means, and the caller's last error, which is set from the engine's
// failure when the call ends (and otherwise left as it was).
class ProfileCall {
public:
    explicit ProfileCall(const wchar_t* file) : file_(file) {}
    ProfileCall(const ProfileCall&) = delete;
    ProfileCall& operator=(const ProfileCall&) = delete;
    ~ProfileCall() {
        if (failure_ == ini::Failure::FileMissing)
            lastError_.ReportMissingFile(file_.c_str());
        else if (failure_ != ini::Failure::None)
            lastError_.Report(ini::LastErrorOf(failure_));
    }

    const wchar_t* file() const { return file_.c_str(); }
    // Where the engine puts why the call failed.
    ini::Failure* failure() { return &failure_; }

private:
    os::LastErrorScope lastError_; // made first, so that it sees the caller's last error
    ProfileFile file_;
    ini::Failure failure_ = ini::Failure::None;
};

} // namespace

ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, wchar_t* buffer, ULong size,
                               const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, size, call.file(),
                                        call.failure());
}

ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, Array<wchar_t>& buffer,
                               const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, call.file(),
                                        call.failure());
}

ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(nullptr, nullptr, nullptr, buffer, call.file(),
                                        call.failure());
}

int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Write(section, key, value, call.file(), call.failure());
}

} // namespace Util
} // namespace TarvoSDK
