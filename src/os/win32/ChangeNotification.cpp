// Windows: change notification through ReadDirectoryChangesW on each folder (overlapped, one
// event each), woken through an event of its own; the ready signal is a manual-reset event.
#include "os/RealSystem.h"

#include <utility>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

// Reports changes in a set of folders and lets a call from elsewhere end the wait for them. Watch
// opens the folders and starts one overlapped read on each. Wait sleeps on the wake event and the
// folders' events, then lets each folder move its finished read into the caller's FolderChanges
// and start the next. A lost folder keeps its place in the list but is no longer waited for until
// Watch builds a new list. The ready signal is independent of this and only wraps an event.
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                                FILE_NOTIFY_CHANGE_SECURITY;

// Notices of one wait; a folder that changes more between two waits overflows it, which the
// system reports as a completion without data.
constexpr std::size_t kBufferWords = 16384;

IoError errorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
        return IoError::NotFound;
    case ERROR_ACCESS_DENIED:
        return IoError::AccessDenied;
    default:
        return IoError::Other;
    }
}

// One folder with a read of its changes outstanding.
class FolderWatch {
public:
    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { cancel(); }

    // The first read starts here, so changes made between Open and the first Wait are already
    // recorded.
    IoError Open(const std::wstring& folder) {
        // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Sharing delete access
        // lets others rename or remove the folder while it is watched.
        folder_.reset(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
        if (!folder_.valid())
            return errorOf(::GetLastError());
        // Manual-reset, because the wait in Wait must not use up the signal that Collect tests
        // again afterwards.
        done_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!done_.valid())
            return IoError::Other;
        // Allocated as DWORDs because the system requires that alignment for the notices; 16384 of
        // them make 65536 bytes.
        buffer_.reset(new DWORD[kBufferWords]);
        return issue() ? IoError::None : errorOf(::GetLastError());
    }

    HANDLE Done() const { return done_.get(); }
    bool Gone() const { return gone_; }

    // Takes what a finished read reported and starts the next one.
    void Collect(std::size_t index, FolderChanges& changes) {
        // A zero timeout only tests the event, so Wait can call this on folders that have nothing
        // to report.
        if (!pending_ || ::WaitForSingleObject(done_.get(), 0) != WAIT_OBJECT_0)
            return;
        DWORD bytes = 0;
        const BOOL finished = ::GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE);
        const DWORD error = finished ? ERROR_SUCCESS : ::GetLastError();
        if (!finished && error == ERROR_IO_INCOMPLETE)
            return;
        // Cleared before the next read starts, so that cancel never waits for a read that has
        // already ended.
        pending_ = false;
        if (finished && bytes > 0)
            parse(index, bytes, changes);
        else if (finished || error == ERROR_NOTIFY_ENUM_DIR)
            changes.overflowed = true;
        else
            gone_ = true; // the folder was deleted, or its volume went away
        if (!gone_ && !issue())
            gone_ = true;
        if (gone_)
            changes.folderGone = true;
    }

private:
    bool issue() {
        ::ResetEvent(done_.get());
        // The system uses overlapped_ and the buffer until the read ends, so both are reused only
        // after the previous read has finished.
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = done_.get();
        pending_ = ::ReadDirectoryChangesW(folder_.get(), buffer_.get(),
                                           static_cast<DWORD>(kBufferWords * sizeof(DWORD)), FALSE,
                                           kNotifyFilter, nullptr, &overlapped_, nullptr) != 0;
        return pending_;
    }

    void parse(std::size_t index, DWORD bytes, FolderChanges& changes) const {
        const char* base = reinterpret_cast<const char*>(buffer_.get());
        for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
            const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + at);
            // FileNameLength counts bytes and the name has no terminating null: 18 bytes give 9
            // characters. The name is relative to the folder, which index identifies.
            changes.entries.push_back(
                {index, std::wstring(notice->FileName, notice->FileNameLength / sizeof(WCHAR))});
            if (notice->NextEntryOffset == 0)
                break;
            at += notice->NextEntryOffset;
        }
    }

    // The system writes into the buffer until the read ends: it must end before the buffer goes.
    void cancel() {
        if (!pending_)
            return;
        ::CancelIoEx(folder_.get(), &overlapped_);
        // Cancelling only requests the end of the read; the TRUE here waits until the system has
        // really let go of the buffer.
        DWORD bytes = 0;
        ::GetOverlappedResult(folder_.get(), &overlapped_, &bytes, TRUE);
        pending_ = false;
    }

    win32::ScopedHandle folder_;
    win32::ScopedHandle done_;
    std::unique_ptr<DWORD[]> buffer_;
    OVERLAPPED overlapped_{};
    bool pending_ = false;
    bool gone_ = false;
};

class DirectoryNotifier : public ChangeNotifier {
public:
    explicit DirectoryNotifier(win32::ScopedHandle wake) : wake_(std::move(wake)) {}

    // Drops the previous watches first. On an error the folders opened before the failing one stay
    // watched.
    IoError Watch(const std::vector<std::wstring>& folders) override {
        folders_.clear();
        for (const std::wstring& folder : folders) {
            auto watch = std::make_unique<FolderWatch>();
            if (const IoError error = watch->Open(folder); error != IoError::None)
                return error;
            folders_.push_back(std::move(watch));
        }
        return IoError::None;
    }

    WaitOutcome Wait(std::uint32_t timeoutMilliseconds, FolderChanges& changes) override {
        changes.Clear();
        std::vector<HANDLE> handles{wake_.get()};
        for (const auto& folder : folders_) {
            // The event of a lost folder can stay set, and would then end every later wait at
            // once.
            if (!folder->Gone())
                handles.push_back(folder->Done());
        }
        // The limit is 64 handles, so with the wake event at most 63 folders can be waited for.
        if (handles.size() > MAXIMUM_WAIT_OBJECTS)
            return WaitOutcome::Failed;
        const DWORD result = ::WaitForMultipleObjects(
            static_cast<DWORD>(handles.size()), handles.data(), FALSE,
            timeoutMilliseconds == kWaitForever ? INFINITE : timeoutMilliseconds);
        if (result == WAIT_TIMEOUT)
            return WaitOutcome::TimedOut;
        if (result == WAIT_FAILED)
            return WaitOutcome::Failed;
        // The wait names only one signalled handle, so every folder is asked. The index is the
        // position in folders_, which skipped folders do not shift as they do in handles.
        for (std::size_t i = 0; i < folders_.size(); ++i)
            folders_[i]->Collect(i, changes);
        // Changes take precedence over a wake that ended the same wait.
        if (!changes.entries.empty() || changes.overflowed || changes.folderGone)
            return WaitOutcome::Changed;
        return result == WAIT_OBJECT_0 ? WaitOutcome::Woken : WaitOutcome::Changed;
    }

    // A wake sent while nobody waits keeps the event set and ends the next wait; several such
    // wakes count as one.
    void Wake() override { ::SetEvent(wake_.get()); }

private:
    win32::ScopedHandle wake_; // auto-reset: one wake ends one wait
    std::vector<std::unique_ptr<FolderWatch>> folders_;
};

class EventReadySignal : public ReadySignal {
public:
    explicit EventReadySignal(win32::ScopedHandle event) : event_(std::move(event)) {}
    void Set() override { ::SetEvent(event_.get()); }
    void Clear() override { ::ResetEvent(event_.get()); }
    // The handle stays owned by this object and is valid only as long as it lives.
    std::intptr_t Handle() const override { return reinterpret_cast<std::intptr_t>(event_.get()); }

private:
    win32::ScopedHandle event_;
};

} // namespace

IoError RealSystem::CreateChangeNotifier(std::unique_ptr<ChangeNotifier>& out) {
    out.reset();
    win32::ScopedHandle wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!wake.valid())
        return IoError::Other;
    out = std::make_unique<DirectoryNotifier>(std::move(wake));
    return IoError::None;
}

IoError RealSystem::CreateReadySignal(std::unique_ptr<ReadySignal>& out) {
    out.reset();
    win32::ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid())
        return IoError::Other;
    out = std::make_unique<EventReadySignal>(std::move(event));
    return IoError::None;
}

} // namespace os
} // namespace TarvoSDK
