// The operating system's own services: the System that posix/ or win32/ implements, each
// group of calls in the file of its service (FileSystem.cpp, FileQueries.cpp, Folders.cpp,
// Process.cpp, Environment.cpp, Locale.cpp, Integrity.cpp, CodePage.cpp, Console.cpp,
// LastError.cpp, ChangeNotification.cpp, Interrupt.cpp). Only the OS layer names it; everyone
// else asks Real() or Current().
#pragma once

#include "os/System.h"

namespace TarvoSDK {
namespace os {

class RealSystem final : public System {
public:
    IoError Status(const std::wstring& path, StatusDetail detail, FileStatus& out) override;
    IoError ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                     FileStatus& status, FileTime& readStart) override;
    IoError ReadFileIfChanged(const std::wstring& path, ReadSharing sharing, std::string_view known,
                              std::string& bytes, bool& unchanged, FileStatus& status,
                              FileTime& readStart) override;
    IoError ResolveTarget(const std::wstring& path, std::wstring& target) override;
    IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                            std::unique_ptr<TempFile>& out) override;
    IoError Replace(TempFile& temp, const std::wstring& target) override;
    IoError RewriteInPlace(const std::wstring& target, std::string_view content) override;
    IoError Remove(const std::wstring& path) override;
    std::size_t RemoveTemporaries(const std::wstring& target) override;
    IoError FlushFolder(const std::wstring& target) override;
    FileTime Now() override;
    FileTime TrustDelay() const override;

    EntryKind KindOf(const std::wstring& path) override;
    std::optional<FileIdentity> IdentityOf(const std::wstring& path) override;
    bool MayWrite(const std::wstring& path) override;
    IoError Rename(const std::wstring& from, const std::wstring& to) override;

    std::wstring ShellFolderPath(int csidl) override;
    bool CreateDirectories(const std::wstring& path) override;
    std::wstring WindowsFolder() override;

    std::wstring ModulePathOf(const void* address) override;
    std::wstring ProgramPath() override;
    std::optional<std::vector<std::wstring>> CommandLineArguments() override;

    std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) override;
    bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) override;
    bool UnsetEnvironmentValue(const wchar_t* name) override;

    std::wstring UserDecimalSeparator() override;
    bool ProcessRunsAtLowIntegrity() override;

    void AnsiToWide(std::string_view bytes, std::wstring& out) override;
    bool WideToAnsi(std::wstring_view text, std::string& out) override;

    bool WriteStandardText(StandardStream stream, std::wstring_view text) override;
    bool ReadStandardInput(std::wstring& out) override;
    std::vector<std::wstring> ProgramArguments(int argc, char** argv) override;
    std::wstring AbsolutePath(const std::wstring& path) override;

    std::uint32_t ThreadLastError() override;
    void EndCallLastError(std::uint32_t saved, std::optional<LastError> failure) override;
    bool FolderOnPathMissing(const std::wstring& path) override;

    IoError CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) override;
    IoError CreateReadySignal(std::unique_ptr<ReadySignal>& out) override;

    std::unique_ptr<InterruptCatcher> CatchInterrupt() override;
};

} // namespace os
} // namespace TarvoSDK
