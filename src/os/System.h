// The operating system as the libraries see it: one object for every service that they need,
// so that a test can put another in its place (SystemWrapper.h forwards every call to a target,
// and a test's wrapper makes chosen steps fail). The real one (posix/ or win32/) is the
// default; Current() is the one in use.
//
// The services, each implemented in the file of its name in posix/ and win32/:
//   FileSystem    statuses, reads, the atomic replace of a file and its journal route
//   FileQueries   kinds and identities of entries, write permission, renames
//   Folders       shell folders, folder creation, the Windows folder
//   NamedLock     cross-process locks that belong to a file (NamedLock.h)
//   Process       module paths and the command line
//   Environment   environment variables
//   Locale        the user's decimal separator
//   Integrity     the process's integrity level
//   CodePage      the ANSI code page
//   Console       standard streams, program arguments, absolute paths
//   LastError     the calling thread's last error
//   ChangeNotification  notices of changed folder entries, and ready signals for event loops
//   Interrupt     the user's interrupt of a command-line program
// Facts that no call can change (the platform's separator and text conventions) are in
// Platform.h; formatting under chosen numeric conventions, a service of the C library, in
// Locale.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/ChangeNotification.h"
#include "os/Console.h"
#include "os/Files.h"
#include "os/Interrupt.h"
#include "os/LastError.h"
#include "os/NamedLock.h"

namespace TarvoSDK {
namespace os {

class System {
public:
    virtual ~System() = default;

    // ---- FileSystem: what the INI engine does with files ---------------------------------

    // The status of `path`. A missing file is success with exists == false.
    virtual IoError Status(const std::wstring& path, StatusDetail detail, FileStatus& out) = 0;

    // The whole content of a regular file. `status` describes the file as read (with identity
    // and links) and `readStart` is the clock (Now) just before the first byte was read. Busy
    // (with RefuseWriters only) when a writer had the file; the caller may try again.
    virtual IoError ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                             FileStatus& status, FileTime& readStart) = 0;

    // ReadFile for a caller that holds the bytes the file most likely still has (`known`):
    // when it has exactly those, `unchanged` is true and `bytes` is left empty, so that no
    // second buffer of the file's size is made. Otherwise as ReadFile, with `unchanged` false.
    // This default reads the whole file and compares; a system may compare as it reads.
    virtual IoError ReadFileIfChanged(const std::wstring& path, ReadSharing sharing,
                                      std::string_view known, std::string& bytes, bool& unchanged,
                                      FileStatus& status, FileTime& readStart) {
        unchanged = false;
        const IoError error = ReadFile(path, sharing, bytes, status, readStart);
        if (error == IoError::None && bytes == known) {
            unchanged = true;
            bytes = std::string();
        }
        return error;
    }

    // The file that a write of `path` must replace: `path` itself, or the final target of a
    // chain of symbolic links.
    virtual IoError ResolveTarget(const std::wstring& path, std::wstring& target) = 0;

    // A new temporary file in the folder of `target`, with an unpredictable name. When
    // `existing` describes an existing target, the temporary file takes its permissions, and a
    // target that may not be written (read-only) is refused with AccessDenied.
    virtual IoError CreateTemporary(const std::wstring& target, const FileStatus& existing,
                                    std::unique_ptr<TempFile>& out) = 0;

    // Puts the flushed temporary file in place of `target` (rename over it). Busy when the
    // system keeps refusing because another program holds `target` open (Windows, where a
    // refused rename is tried again for about half a second first). The temporary file is gone
    // afterwards unless the rename failed (its owner then deletes it).
    virtual IoError Replace(TempFile& temp, const std::wstring& target) = 0;

    // Writes `content` over the existing file `target` from its start, cuts the file to that
    // length and flushes it to the disk. While it writes, reads with RefuseWriters fail with
    // Busy. Busy when the file cannot be had for writing now (another program has it open in a
    // way that excludes this); then nothing was written. Any other failure may leave the file
    // partly rewritten.
    virtual IoError RewriteInPlace(const std::wstring& target, std::string_view content) = 0;

    // Deletes the file `path`; a file that does not exist is success.
    virtual IoError Remove(const std::wstring& path) = 0;

    // Deletes the temporary files that CreateTemporary made for `target` and that are still
    // there because their writers died; returns how many. Only for a holder of the writer lock
    // of `target`, so that no live writer's temporary file is among them.
    virtual std::size_t RemoveTemporaries(const std::wstring& target) = 0;

    // Makes a rename in the folder of `target` durable (POSIX: the folder is flushed; Windows:
    // nothing to do, the rename was written through).
    virtual IoError FlushFolder(const std::wstring& target) = 0;

    // The file system's clock.
    virtual FileTime Now() = 0;

    // How long after a file's modification time its status may still fail to show a further
    // change (the time stamps' granularity, with a margin).
    virtual FileTime TrustDelay() const = 0;

    // ---- FileQueries ----------------------------------------------------------------------

    // What `path` names, following symbolic links.
    virtual EntryKind KindOf(const std::wstring& path) = 0;

    // The identity of an existing file or folder; nullopt when it does not exist.
    virtual std::optional<FileIdentity> IdentityOf(const std::wstring& path) = 0;

    // False when `path` exists and may not be written: POSIX: this process lacks write
    // permission, or the entry has no write bit at all (which stops even a user whom
    // permissions do not stop); Windows: the read-only attribute (a folder's own rights are
    // decided only at a write, so a folder is always true). True for a path that does not exist.
    virtual bool MayWrite(const std::wstring& path) = 0;

    // One attempt at renaming `from` to `to`, replacing an existing file `to` (MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING; rename on POSIX). SharingViolation when another program holds
    // one of the files (Windows); SharingRetry.h tries again.
    virtual IoError Rename(const std::wstring& from, const std::wstring& to) = 0;

    // ---- Folders --------------------------------------------------------------------------

    // The folder of a shell-folder id, without a trailing separator: 5 documents, 26 roaming
    // application data, 28 local application data, 40 user profile. Windows: SHGetFolderPathW;
    // POSIX: $XDG_DOCUMENTS_DIR / $XDG_CONFIG_HOME / $XDG_DATA_HOME (else ~/Documents,
    // ~/.config, ~/.local/share) and $HOME. Empty when unknown.
    virtual std::wstring ShellFolderPath(int csidl) = 0;

    // Creates `path` and any missing parent folders. True when the folder exists afterwards.
    virtual bool CreateDirectories(const std::wstring& path) = 0;

    // The Windows folder (GetWindowsDirectoryW), where the profile functions look for a file
    // named without any folder. Empty on POSIX, which has no such folder.
    virtual std::wstring WindowsFolder() = 0;

    // ---- NamedLock (NamedLock.h) ----------------------------------------------------------

    // Waits at most `timeoutMilliseconds` for the lock of `path` (NamedLock::Acquire).
    virtual LockResult AcquireLock(NamedLock& lock, LockPurpose purpose, const std::wstring& path,
                                   std::uint32_t timeoutMilliseconds) {
        return lock.Acquire(purpose, path, timeoutMilliseconds);
    }

    // The cross-process writer lock of `target`, the file that a write replaces: one lock
    // whatever the spelling of the path, the environment or the user, and for a file with
    // several hard links one that all its names share.
    virtual IoError LockWriter(const std::wstring& target, std::uint32_t timeoutMilliseconds,
                               NamedLock& lock) {
        switch (AcquireLock(lock, LockPurpose::EngineWriter, target, timeoutMilliseconds)) {
        case LockResult::Acquired:
            return IoError::None;
        case LockResult::TimedOut:
            return IoError::LockTimeout;
        default:
            return IoError::Other;
        }
    }

    // ---- Process --------------------------------------------------------------------------

    // Full path of the module (shared library or program file) that holds `address`; empty
    // when the system cannot tell.
    virtual std::wstring ModulePathOf(const void* address) = 0;

    // Full path of the process's program file; empty when unknown.
    virtual std::wstring ProgramPath() = 0;

    // The process command line split into arguments, the program first (Windows: the system's
    // command line split by its rules; Linux: /proc/self/cmdline). Nullopt when there is none.
    virtual std::optional<std::vector<std::wstring>> CommandLineArguments() = 0;

    // ---- Environment ----------------------------------------------------------------------

    // The value of a variable; nullopt when it is not set. A null name is never set.
    virtual std::optional<std::wstring> GetEnvironmentValue(const wchar_t* name) = 0;

    // Sets a variable for this process and the children it starts, replacing an earlier value.
    // False on failure (null or invalid name).
    virtual bool SetEnvironmentValue(const wchar_t* name, const wchar_t* value) = 0;

    // Removes a variable. False on failure.
    virtual bool UnsetEnvironmentValue(const wchar_t* name) = 0;

    // ---- Locale, Integrity ----------------------------------------------------------------

    // The user's decimal separator (at most three characters), asked afresh at every call:
    // Windows: the user's default locale; POSIX: LC_NUMERIC of the user's environment. Empty
    // when the system cannot tell.
    virtual std::wstring UserDecimalSeparator() = 0;

    // True when the process runs below medium integrity (Windows); always false on POSIX.
    virtual bool ProcessRunsAtLowIntegrity() = 0;

    // ---- CodePage -------------------------------------------------------------------------

    // Appends the wide text of bytes in the ANSI code page (the system's on Windows,
    // Windows-1252 on POSIX).
    virtual void AnsiToWide(std::string_view bytes, std::wstring& out) = 0;

    // Appends the ANSI bytes of `text`. False when a character has no exact form in the code
    // page (nothing is then appended that should be used).
    virtual bool WideToAnsi(std::wstring_view text, std::string& out) = 0;

    // ---- Console --------------------------------------------------------------------------

    // Writes `text` to standard output or standard error. Windows: a console receives the wide
    // text itself; a file or pipe receives UTF-8. POSIX: UTF-8 (characters U+DC80..U+DCFF that
    // stand alone go out as the single bytes they stand for). False when the text could not be
    // written whole.
    virtual bool WriteStandardText(StandardStream stream, std::wstring_view text) = 0;

    // Reads standard input to its end into `out`. Windows: a console gives its wide text up to
    // a Ctrl+Z; a file or pipe gives UTF-8. POSIX: UTF-8 (bytes that are not UTF-8 become
    // U+DC80 + byte). False when it could not be read.
    virtual bool ReadStandardInput(std::wstring& out) = 0;

    // The program's arguments, the program first. Windows: the wide command line split by the
    // system's rules (argc and argv are not used); POSIX: argv read as UTF-8.
    virtual std::vector<std::wstring> ProgramArguments(int argc, char** argv) = 0;

    // `path` as an absolute path: a relative path is taken in the current folder (Windows: the
    // system's full-path rules, drive-relative names included). Empty when it cannot be made.
    virtual std::wstring AbsolutePath(const std::wstring& path) = 0;

    // ---- LastError (LastError.h) ----------------------------------------------------------

    // The calling thread's last error as it is now (Windows: GetLastError; POSIX: errno).
    virtual std::uint32_t ThreadLastError() = 0;

    // Leaves the thread's last error at the end of a call: the code of `failure` when the call
    // failed and the system keeps reasons (Windows), else `saved` as the call found it (POSIX
    // puts errno back whatever happened: there is no last error to report a reason in).
    virtual void EndCallLastError(std::uint32_t saved, std::optional<LastError> failure) = 0;

    // For a file that was not found: whether a folder on its path is missing as well (Windows
    // asks once more; POSIX does not tell the two apart and answers false).
    virtual bool FolderOnPathMissing(const std::wstring& path) = 0;

    // ---- ChangeNotification (ChangeNotification.h) ----------------------------------------

    // A new notifier watching nothing yet. Other (and no notifier) when the system has none to
    // give (Linux: the user's limit of inotify instances).
    virtual IoError CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) = 0;

    // A new ready signal, not set.
    virtual IoError CreateReadySignal(std::unique_ptr<ReadySignal>& out) = 0;

    // ---- Interrupt (Interrupt.h) ----------------------------------------------------------

    // Catches the user's interrupt while the result lives; null when it cannot be caught.
    virtual std::unique_ptr<InterruptCatcher> CatchInterrupt() = 0;
};

// The operating system's own services.
System& Real();

// The system in use: Real() unless a test put another in its place. The reference stays the
// same object; its calls go to whatever is in place at the moment of each call.
System& Current();

// Puts `replacement` (not null) in place of the system in use and returns the one it replaced.
// For tests; not for use while other threads call the system.
System* Install(System* replacement);

// Puts `replacement` in place of the system in use while it lives, and the previous one back
// when it ends.
class ScopedSystem {
public:
    explicit ScopedSystem(System& replacement);
    ~ScopedSystem();
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

private:
    System* previous_;
};

} // namespace os
} // namespace TarvoSDK
