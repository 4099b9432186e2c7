// The file that a profile function's file name means, and the thread's last error of one call.
#pragma once

#include <string>

#include "os/LastError.h"
#include "os/System.h"
#include "rules/PathRules.h"
#include "util/ini/Failure.h"

namespace TarvoSDK {
namespace ini {

// The file that a caller's file name means. A name without any folder lies in the Windows
// folder, as the system's functions read and write it; on POSIX, which has none, it stays
// relative to the current folder. Every other name (and a null one) is used as given.
class ProfileFile {
public:
    explicit ProfileFile(const wchar_t* file) : path_(file) {
        if (!file || !Util::pathrules::IsBareName(file, Util::pathrules::NativeStyle()))
            return;
        const std::wstring folder = os::Current().WindowsFolder();
        if (folder.empty())
            return;
        resolved_ = Util::pathrules::Append(folder, file, Util::pathrules::NativeStyle());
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
        if (failure_ == Failure::FileMissing)
            lastError_.ReportMissingFile(file_.c_str());
        else if (failure_ != Failure::None)
            lastError_.Report(ini::LastErrorOf(failure_));
    }

    const wchar_t* file() const { return file_.c_str(); }
    // Where the engine puts why the call failed.
    Failure* failure() { return &failure_; }

private:
    os::LastErrorScope lastError_; // made first, so that it sees the caller's last error
    ProfileFile file_;
    Failure failure_ = Failure::None;
};

} // namespace ini
} // namespace TarvoSDK
