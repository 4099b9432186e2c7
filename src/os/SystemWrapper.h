// A System that passes every call on to another (LevelDB's EnvWrapper): a test derives from it
// and overrides only the calls it wants to change.
#pragma once

#include "os/System.h"

namespace TarvoSDK {
namespace os {

class SystemWrapper : public System {
public:
    explicit SystemWrapper(System& target) : target_(&target) {}

    IoError Status(const std::wstring& path, StatusDetail detail, FileStatus& out) override {
        return Target().Status(path, detail, out);
    }
    IoError ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                     FileStatus& status, FileTime& readStart) override {
        return Target().ReadFile(path, sharing, bytes, status, readStart);
    }
    // ReadFileIfChanged is not passed on: System's own reads through this wrapper's ReadFile,
    // so that a wrapper that changes ReadFile changes both.
    IoError ResolveTarget(const std::wstring& path, std::wstring& target) override {
        return Target().ResolveTarget(path, target);
    }
    IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                            std::unique_ptr<TempFile>& out) override {
        return Target().CreateTemporary(target, existing, out);
    }
    IoError Replace(TempFile& temp, const std::wstring& target) override {
        return Target().Replace(temp, target);
    }
    IoError RewriteInPlace(const std::wstring& target, std::string_view content) override {
        return Target().RewriteInPlace(target, content);
    }
    IoError Remove(const std::wstring& path) override { return Target().Remove(path); }
    std::size_t RemoveTemporaries(const std::wstring& target) override {
        return Target().RemoveTemporaries(target);
    }
    IoError FlushFolder(const std::wstring& target) override {
        return Target().FlushFolder(target);
    }
    FileTime Now() override { return Target().Now(); }
    FileTime TrustDelay() const override { return Target().TrustDelay(); }

    EntryKind KindOf(const std::wstring& path) override { return Target().KindOf(path); }
    std::optional<FileIdentity> IdentityOf(const std::wstring& path) override {
        return Target().IdentityOf(path);
    }
    bool MayWrite(const std::wstring& path) override { return Target().MayWrite(path); }
    IoError Rename(const std::wstring& from, const std::wstring& to) override {
        return Target().Rename(from, to);
    }

    std::wstring ShellFolderPath(int csidl) override { return Target().ShellFolderPath(csidl); }
    bool CreateDirectories(const std::wstring& path) override {
        return Target().CreateDirectories(path);
    }
    std::wstring WindowsFolder() override { return Target().WindowsFolder(); }

    LockResult AcquireLock(NamedLock& lock, LockPurpose purpose, const std::wstring& path,
                           std::uint32_t timeoutMilliseconds) override {
        return Target().AcquireLock(lock, purpose, path, timeoutMilliseconds);
    }
    IoError LockWriter(const std::wstring& target, std::uint32_t timeoutMilliseconds,
                       NamedLock& lock) override {
        return Target().LockWriter(target, timeoutMilliseconds, lock);
    }

    std::wstring ModulePathOf(const void* address) override {
        return Target().ModulePathOf(address);
    }
    std::wstring ProgramPath() override { return Target().ProgramPath(); }
    std::optional<std::vector<std::wstring>> CommandLineArguments() override {
        return Target().CommandLineArguments();
    }

    std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) override {
        return Target().GetEnvironmentValue(name);
    }
    bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) override {
        return Target().SetEnvironmentValue(name, value);
    }
    bool UnsetEnvironmentValue(const wchar_t* name) override {
        return Target().UnsetEnvironmentValue(name);
    }

    std::wstring UserDecimalSeparator() override { return Target().UserDecimalSeparator(); }
    bool ProcessRunsAtLowIntegrity() override { return Target().ProcessRunsAtLowIntegrity(); }

    void AnsiToWide(std::string_view bytes, std::wstring& out) override {
        Target().AnsiToWide(bytes, out);
    }
    bool WideToAnsi(std::wstring_view text, std::string& out) override {
        return Target().WideToAnsi(text, out);
    }

    bool WriteStandardText(StandardStream stream, std::wstring_view text) override {
        return Target().WriteStandardText(stream, text);
    }
    bool ReadStandardInput(std::wstring& out) override { return Target().ReadStandardInput(out); }
    std::vector<std::wstring> ProgramArguments(int argc, char** argv) override {
        return Target().ProgramArguments(argc, argv);
    }
    std::wstring AbsolutePath(const std::wstring& path) override {
        return Target().AbsolutePath(path);
    }

    std::uint32_t ThreadLastError() override { return Target().ThreadLastError(); }
    void EndCallLastError(std::uint32_t saved, std::optional<LastError> failure) override {
        Target().EndCallLastError(saved, failure);
    }
    bool FolderOnPathMissing(const std::wstring& path) override {
        return Target().FolderOnPathMissing(path);
    }

    IoError CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) override {
        return Target().CreateChangeNotifier(out);
    }
    IoError CreateReadySignal(std::unique_ptr<ReadySignal>& out) override {
        return Target().CreateReadySignal(out);
    }

    std::unique_ptr<InterruptCatcher> CatchInterrupt() override {
        return Target().CatchInterrupt();
    }

protected:
    // The system that the calls go to.
    virtual System& Target() const { return *target_; }

private:
    System* target_;
};

} // namespace os
} // namespace TarvoSDK
