// The INI engine: the operations behind the four profile functions, over a System object
// and a cache that it owns.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "os/System.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Types.h"
#include "util/ini/Cache.h"
#include "util/ini/Document.h"
#include "util/ini/Edits.h"
#include "util/ini/Failure.h"
#include "util/ini/NameList.h"
#include "util/ini/Reads.h"
#include "util/ini/Views.h"
#include "util/ini/replace/CurrentContent.h"
#include "util/ini/replace/ReplaceGate.h"

namespace TarvoSDK {
namespace ini {

struct EngineOptions {
    CacheLimits cache;
    std::uint32_t writerLockTimeoutMilliseconds = 30000;
    // How long a read or a rewrite in place waits for another program that has the file open
    // for writing (the system's profile functions hold it for well under a millisecond).
    std::uint32_t busyPatienceMilliseconds = 1000;
};

// What happened inside, for tests: loads are file reads, parses the files that were parsed.
struct EngineCounters {
    std::uint64_t loads = 0;
    std::uint64_t parses = 0;
    std::uint64_t writes = 0;
};

// One change of a batch, with the arguments of Engine::Write: a value puts, a null value deletes
// the key, a null key the section.
struct ChangeArguments {
    const wchar_t* section = nullptr;
    const wchar_t* key = nullptr;
    const wchar_t* value = nullptr;
};

// Why a batch or an update wrote nothing: the failure, and the change that was refused
// (kNoChange when the failure belongs to no one change); `declined` when the caller's update
// function returned 0.
struct BatchReport {
    Failure failure = Failure::None;
    std::size_t change = kNoChange;
    bool declined = false;
};

// An update's function: reads and writes the file through the profile functions (on this
// thread and the same path, they go to the update's view) and returns nonzero to apply them.
using UpdateFunction = int (*)(void* context);

class Engine {
public:
    explicit Engine(os::System& system, EngineOptions options = {},
                    os::TextConventions conventions = os::PlatformTextConventions());
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of the profile functions, on the system in use (os::Current()).
    static Engine& Instance();

    // The operations of the profile functions. `failure`, when given, receives why the call
    // failed (a read: why it gave the defaults), or Failure::None.
    ULong Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
               wchar_t* buffer, ULong size, const wchar_t* file, Failure* failure = nullptr);
    ULong Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
               Array<wchar_t>& buffer, const wchar_t* file, Failure* failure = nullptr);
    int Write(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file,
              Failure* failure = nullptr);
    // The read into a character buffer when this thread's active view of `file` is a snapshot
    // with a document: answered from it as Read answers, with the result in `count`, and true.
    // Nothing of it can fail, so the thread's last error needs no care. False, with `buffer`
    // untouched, when there is no such snapshot: Read answers then, and tells why it failed.
    bool ReadInSnapshot(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                        Array<wchar_t>& buffer, const wchar_t* file, ULong& count);

    // Applies `changes` to `file` as one write: all are checked first, and any refusal or
    // failure writes nothing (`report` says which change and why). Nonzero on success, also
    // when nothing had to change (which then writes nothing).
    int WriteBatch(const std::vector<ChangeArguments>& changes, const wchar_t* file,
                   BatchReport& report);
    // Applies the changes that a collecting view gathered, as WriteBatch does; nothing when
    // one of them was refused.
    int WriteCollected(const View& view, BatchReport& report);
    // Runs `update` under the writer lock of `file` with an update view of its current content
    // active on this thread, then applies what it wrote as WriteBatch does; nothing when it
    // returns 0 or a write in it was refused.
    int Update(const wchar_t* file, UpdateFunction update, void* context, BatchReport& report);
    // A snapshot view of `file` after one status query: reads through it answer from this
    // version of the file.
    std::unique_ptr<View> Snapshot(const wchar_t* file);
    // The document that a read of `file` answers from now, for watchers of the file; null when
    // the file is missing or cannot be read (why in `failure`). `settled` becomes false when
    // another program kept the file busy while it changed, so that the answer is an older
    // version or one read while the file was written: the caller should look again later.
    std::shared_ptr<const Document> Observe(const std::wstring& file, Failure& failure,
                                            bool& settled);

    // Forgets every cached file (tests).
    void ResetForTesting();
    EngineCounters Counters() const;
    DocumentCache& Cache() { return cache_; }

private:
    // What a read answers: a value or a name list, whose text lies in `document`, in
    // `expanded`, in the thread's scratch or in the caller's default.
    struct Answer {
        bool list = false;
        ListKind listKind = ListKind::Keys;
        std::wstring_view text;
        std::shared_ptr<const Document> document;
        std::wstring expanded;

        // Before the file is asked: a list or a value, and for a value the caller's default.
        void Start(const ReadRequest& request, const wchar_t* defaultValue);
        // The value found in `file`, its tokens expanded where the rules ask for it (the first
        // `keep` characters of the expansion).
        void Value(std::wstring_view found, const wchar_t* file, std::size_t keep);
    };

    template <typename Sink>
    ULong read(const ReadRequest& request, const wchar_t* defaultValue, const wchar_t* file,
               Sink& sink, Failure& failure);
    // Looks up what a read answers; `keep` is how much of a value the caller's buffer takes.
    void find(const ReadRequest& request, const wchar_t* defaultValue, const wchar_t* file,
              std::size_t keep, Answer& answer, Failure& failure);
    // What `document` answers to `request`, where `view` (when given) answers from it: the
    // text of `answer` stays the caller's default when it holds nothing. `line` and `list` are
    // the thread's buffers that a decoded value or a name list may lie in.
    void answerFrom(const Document& document, View* view, const ReadRequest& request,
                    const wchar_t* file, std::size_t keep, std::wstring& line, std::wstring& list,
                    Answer& answer);
    // The current document of `path` after one status query; null (and why in `failure`)
    // when the file is missing or cannot be read. `settled`, when given, becomes false for an
    // answer given while another program kept the changing file busy.
    std::shared_ptr<const Document> snapshot(const std::wstring& path, Failure& failure,
                                             bool* settled = nullptr);
    // Why a file is loaded: a read may answer from an older version when the file stays busy,
    // a write may not. A write loads under the writer lock, after any journal was dealt with.
    enum class Purpose : std::uint8_t { Read, Write };
    // Reads and parses `target` (reusing the stale document of `found` when the bytes are
    // unchanged), and caches it under `path`. `status` is the status that the caller found
    // (the cache's entry did not match it); it becomes the status of what was read.
    std::shared_ptr<const Document> load(const std::wstring& path, const std::wstring& target,
                                         DocumentCache::Found& found, os::FileStatus& status,
                                         Purpose purpose, Failure& failure,
                                         bool* settled = nullptr);
    // The first read of a file of which the cache holds nothing, without a status query
    // before it (the read's own status is the one to record): the document, or null with why
    // in `failure` when the read failed. Nullopt when the file was busy or has a journal
    // beside it: `snapshot` then takes the full way, which waits for the file or reads the
    // journal.
    std::optional<std::shared_ptr<const Document>> loadUncached(const std::wstring& path,
                                                                Failure& failure);
    // Parses what was read (or keeps the stale document of `found` when the bytes did not
    // change) and caches it under `path` with the read's status. A stale document that is
    // parsed anew gives its storage to the parse when no one else holds it; `found.stale`
    // is spent either way.
    std::shared_ptr<const Document> adopt(const std::wstring& path, DocumentCache::Found& found,
                                          CurrentContent& current);
    std::chrono::milliseconds patience() const {
        return std::chrono::milliseconds(options_.busyPatienceMilliseconds);
    }
    // Why the writer lock of `target` could not be taken.
    Failure lockFailure(const std::wstring& target, os::IoError error);
    // A write outside an update; `stored` (the value as it is to be stored) and `scratch` are
    // buffers that it may reuse.
    int write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
              const std::wstring& file, std::wstring& stored, std::wstring& scratch,
              Failure& failure);
    // The edit of a locked write: from the file's document (`missing`: the file does not
    // exist, `document` is an empty one) to the document to put in place.
    struct EditStep {
        EditOutcome outcome = EditOutcome::Unchanged;
        std::shared_ptr<const Document> next;
        // The edit started from the file's registered entries: written even when unchanged.
        bool seeded = false;
    };
    // The write path: take the writer lock, revalidate (re-read the file when another writer
    // changed it), run `edit`, replace the file atomically, cache the result.
    template <typename Edit>
    int writeLocked(const std::wstring& file, Edit&& edit, Failure& failure);
    // The write of a batch of checked changes.
    int writeChanges(const std::wstring& file, const std::vector<Change>& changes,
                     BatchReport& report);
    // The edit of a batch: `changes` applied to the file's document (or its registered start).
    EditStep batchStep(const std::shared_ptr<const Document>& document, bool missing,
                       const std::wstring& file, const std::vector<Change>& changes,
                       BatchReport& report);
    // The edit of a write on the cached document, made before the writer lock.
    struct EditBeforeLock {
        std::shared_ptr<const Document> document; // null when none was made
        EditResult edit;
    };
    // IoError::None when `request` would leave `file` as it is, as its cached document (valid
    // for the file's status now) shows and no journal contradicts: such a write is done without
    // the lock, as it changes nothing at this moment. The error of a failed status query;
    // nullopt when the locked path must decide, with the edit made so far in `early`.
    // `scratch` is a buffer of the caller's.
    std::optional<os::IoError> editBeforeLock(const std::wstring& file, const EditRequest& request,
                                              std::wstring& scratch, EditBeforeLock& early);
    // Caches the document that a write put in place, as far as memory allows.
    void remember(const std::wstring& file, const std::shared_ptr<const Document>& document,
                  const os::FileStatus& status) noexcept;

    os::System& system_;
    EngineOptions options_;
    os::TextConventions conventions_;
    DocumentCache cache_;
    ReplaceGate gate_;
    std::atomic<std::uint64_t> loads_{0};
    std::atomic<std::uint64_t> parses_{0};
    std::atomic<std::uint64_t> writes_{0};
};

} // namespace ini
} // namespace TarvoSDK
