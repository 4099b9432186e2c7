// Change notification: a thread sleeps until entries of some folders change, without polling,
// and a signal that another thread's event loop can wait for. Linux: inotify and an eventfd;
// Windows: ReadDirectoryChangesW on each folder and events. System::CreateChangeNotifier and
// System::CreateReadySignal make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/Files.h"

namespace TarvoSDK {
namespace os {

// What the system reported about the watched folders during one wait.
struct FolderChanges {
    struct Entry {
        std::size_t folder = 0; // index into the folders given to Watch
        std::wstring name;      // an entry of that folder, as the system spells it
    };
    // Entries that were created, deleted, renamed to or from, written, or whose attributes
    // changed; one name may come several times.
    std::vector<Entry> entries;
    // The system dropped notices (its queue was full): anything may have changed.
    bool overflowed = false;
    // A watched folder itself was deleted, renamed or unmounted: the folders must be watched
    // anew.
    bool folderGone = false;

    void Clear() {
        entries.clear();
        overflowed = false;
        folderGone = false;
    }
};

enum class WaitOutcome : std::uint8_t {
    Changed,  // the system reported changes (see FolderChanges)
    Woken,    // Wake was called
    TimedOut, // the time given passed first
    Failed,   // the notifier can no longer tell changes
};

// Watches the entries (not the subfolders' contents) of a set of folders. Wait and Watch are
// for one thread at a time; Wake may be called from any thread at any time.
class ChangeNotifier {
public:
    virtual ~ChangeNotifier() = default;

    // Replaces the watched folders with `folders`, each an existing folder. NotFound or
    // AccessDenied when one cannot be watched; the folders before it in the list are watched
    // then, those after it are not.
    virtual IoError Watch(const std::vector<std::wstring>& folders) = 0;

    // Sleeps until the system reports a change of a watched folder, Wake is called, or
    // `timeoutMilliseconds` pass (kWaitForever: no limit), and returns what happened. Changes
    // reported meanwhile are collected into `changes`, which is cleared first; a wait that was
    // woken still collects what had been reported by then.
    virtual WaitOutcome Wait(std::uint32_t timeoutMilliseconds, FolderChanges& changes) = 0;

    // Ends the current Wait, or the next one when none is in progress.
    virtual void Wake() = 0;
};

// A flag that an event loop can wait for: a file descriptor that is readable while the flag is
// set (Linux: an eventfd), or an event that is signalled while it is set (Windows: a
// manual-reset event). Every member may be called from any thread.
class ReadySignal {
public:
    virtual ~ReadySignal() = default;
    virtual void Set() = 0;
    virtual void Clear() = 0;
    // The descriptor or the event handle, for poll/select or WaitForSingleObject. It stays
    // valid for the signal's lifetime; only the signal closes it.
    virtual std::intptr_t Handle() const = 0;
};

} // namespace os
} // namespace TarvoSDK
