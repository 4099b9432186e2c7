// Change notification for INI files: a watch on one file, or on one section or one key of it,
// that reports what changed in what reads of the file return, whoever changed it: writers of
// this library in any process, an editor that renames a new file into place, a program that
// rewrites the file in place (the system's own profile functions do), the file's deletion and
// re-creation, and the creation of a folder that was missing when the watch started.
//
// What is reported: each change is found by comparing the file's content as reads saw it
// before with what they see now, so only real changes come: a write that stores the value a key
// already has, a rewrite that only moves comments or changes blanks that reads ignore, a change
// of the case of a name, report nothing. Keys are those that reads find and key lists show:
// lines "key=value", the first of a name in each section; comment lines (also ";key=value")
// are not reported. Values are reported as reads return them (trimmed, one pair of quotes
// removed, tokens expanded where token support applies). A section that appears twice is one
// section, as for reads.
//
// Order and coalescing: the changes that one look at the file finds are delivered together, in
// file order: a new section, then its keys; keys added or changed in a section, then those
// deleted from it; the keys of a deleted section, then the section. Changes that happen faster
// than they are delivered are coalesced per key: one change from the value last delivered to
// the latest one. The latest state is always delivered. What cannot be seen: a change that is
// undone before the watch has read the file again (or, when changes are drained, before the
// drain), and every intermediate value of a key that changed several times meanwhile. A file
// that disappears is reported as deleted only when it stays missing for a moment (an editor
// that moves the old file aside before it writes the new one reports the keys that changed,
// not a deletion and a re-creation).
//
// Latency: a change is read at once when the system reports it (Linux: inotify on the file's
// folder; Windows: ReadDirectoryChangesW); no timer runs while nothing changes. The file is
// read as every read of the engine reads it: never half of a rewrite in place, so a file that
// lost content a moment ago is read once it has been left alone for about 20 ms, and a file
// that another program keeps busy while it changes is read again later.
//
// Threads: a Watch object is used by one thread at a time (Drain may run on any thread). The
// library runs one thread per watch. Watches that are still alive when the process exits are
// stopped before the library's own state goes; the library must not be unloaded while a watch
// lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

enum class ChangeKind : std::uint8_t {
    KeyAdded,
    KeyChanged,
    KeyDeleted,
    SectionAdded,
    SectionDeleted,
};

struct Change {
    ChangeKind kind = ChangeKind::KeyChanged;
    // Names as the file spells them (for a deletion, as it spelled them).
    std::wstring section;
    std::wstring key; // empty for the changes of a section
    // The value last delivered, and the value now; each empty where the key is absent (and for
    // the changes of a section).
    std::wstring oldValue;
    std::wstring newValue;
};

// Receives the changes found by one look at the file (never an empty list).
using ChangeHandler = std::function<void(const std::vector<Change>& changes)>;

enum class WatchStart : std::uint8_t {
    Started,
    // No file name; a key without a section; a name that no file can hold (a line break or
    // NUL, "=" in a key, a key that starts with "[" or ";").
    InvalidArgument,
    // The system gives no notifier (Linux: the user's limit of inotify instances), the file's
    // folder (or the nearest existing folder above it) cannot be watched, or the process is
    // exiting.
    CannotWatch,
};

class TARVOUTIL_API Watch {
public:
    // No watch yet.
    Watch() noexcept;
    // Stops the watch (see Stop).
    ~Watch();
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Watches `file` (a relative path counts from the current folder now; the file and its
    // folder may be missing): every section with a null section, that section only (with its
    // own addition and deletion), or that key only. Names match as reads match them (without
    // regard to case, blanks at either end ignored). The content when Start returns is the
    // starting point: changes are reported against it. With a handler, changes are delivered
    // to it on the watch's own thread, one call per look at the file, and a new call does not
    // begin before the last one returned. Without one (nullptr), they wait for Drain, and
    // PollHandle is ready while any wait. A watch that was started before is stopped first.
    WatchStart Start(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                     ChangeHandler handler = nullptr);

    // True between a successful Start and Stop.
    bool Active() const;

    // For a watch without a handler: a descriptor (Linux: readable) or an event handle
    // (Windows: signalled) that is ready while changes wait to be drained. -1 otherwise. It
    // stays valid until the watch stops; only the watch closes it.
    std::intptr_t PollHandle() const;

    // For a watch without a handler: delivers the changes that wait to `handler` on the
    // calling thread, coalesced per key since the last Drain, and returns how many (0 and no
    // call when nothing changed, and for a watch with a handler of its own). The poll handle
    // stops being ready. The handler may stop or destroy the watch.
    std::size_t Drain(const ChangeHandler& handler);

    // Ends the watch; nothing is delivered afterwards. Waits for a handler call that runs on
    // the watch's thread to return, unless it is called from that handler, which may stop or
    // destroy its own watch.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace Util
} // namespace TarvoSDK
