// Changes that belong together, for the profile functions of tarvoutil/Profile.h:
//   a batch            several puts and deletes of one file, written as one replace of the file
//   an update          a read-modify-write: a function reads the file and adds changes under the
//                      file's writer lock, so that no other writer comes between
//   a snapshot         any number of reads from one version of the file
//
// A batch is all or nothing. Every change is checked first, with the refusals of
// WritePrivateProfileStringW (text that would change the file's structure, a null section with a
// key or value) and a character that no encoding of the file can hold; a refused change, or a
// failure of any step, writes nothing, and the report names the change (its index, from 0) and
// why. Readers of this library and of other programs see the whole batch or none of it: the
// file is replaced at once, with the same lock, journal and flush as one write. A batch that
// changes nothing writes nothing. The changes apply in order: the result is what the same
// WritePrivateProfileStringW calls one after the other would leave.
//
// Threads: a ProfileChanges object is not shared between threads without the caller's lock; the
// functions may be called from any thread. An update's function and a snapshot's reads are
// those of the calling thread: while they are active, that thread's profile calls on the same
// file name (spelled the same way) go to them, other threads' calls and other names do not.
// Inside an update of a file, an update or a batch of the same file on the same thread joins
// it (its changes are written with the outer update's, or none of them); through another
// spelling of the path it waits for the writer lock that the update holds, until the lock's
// time-out.
#pragma once

#include "tarvoutil/Export.h"
#include "tarvoutil/Types.h"

namespace TarvoSDK {
namespace Util {

constexpr ULong kNoProfileChange = 0xFFFFFFFFu;

// Why a batch or an update wrote nothing.
enum class ProfileBatchProblem {
    None,
    Declined,     // the update's function returned 0
    RefusedText,  // a name or value that would change the file's structure (`change` names it)
    NullSection,  // a change with a null section (`change` names it)
    CannotEncode, // a character that no encoding of the file can hold (`change` names it)
    NoFileName,   // a null or empty file name
    WriteFailed,  // the file could not be read or written (the thread's last error says why)
};

struct ProfileBatchReport {
    ProfileBatchProblem problem = ProfileBatchProblem::None;
    ULong change = kNoProfileChange; // the refused change, or kNoProfileChange
};

// A list of changes to one file, with the arguments of WritePrivateProfileStringW: a value puts,
// a null value deletes the key, a null key deletes the section. Nothing is checked or written
// until the list is applied.
class TARVOUTIL_API ProfileChanges {
public:
    ProfileChanges();
    ProfileChanges(const ProfileChanges& other);
    ProfileChanges& operator=(const ProfileChanges& other);
    ~ProfileChanges();

    void Add(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    ULong Count() const;
    void Clear();

    struct Items;
    const Items& items() const { return *items_; }

private:
    Items* items_;
};

// Applies `changes` to `file` as one write. Returns nonzero on success (also when nothing had
// to change), 0 when nothing was written; `report`, when given, says why.
TARVOUTIL_API int WritePrivateProfileChanges(const ProfileChanges& changes, const wchar_t* file,
                                             ProfileBatchReport* report = nullptr);

// A batch that collects the writes of a thread: while a Collecting scope of it is active, the
// thread's WritePrivateProfileStringW calls on the batch's file (spelled the same way) are
// checked and added to it rather than written; each returns what the write would (0 for
// refused text, which makes the whole batch write nothing). Reads go to the file as ever and do
// not see the collected writes. Commit writes them as WritePrivateProfileChanges does and
// empties the batch.
class TARVOUTIL_API ProfileBatch {
public:
    explicit ProfileBatch(const wchar_t* file);
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;
    ~ProfileBatch();

    class TARVOUTIL_API Collecting {
    public:
        explicit Collecting(ProfileBatch& batch);
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;
        ~Collecting();

    private:
        void* scope_;
    };

    // The changes collected so far, refused ones included.
    ULong Count() const;
    int Commit(ProfileBatchReport* report = nullptr);
    // Forgets the collected changes.
    void Discard();

private:
    struct State;
    State* state_;
};

// An update's function: it reads `file` with the profile functions (values, key lists, section
// lists), seeing its own changes, and changes it with WritePrivateProfileStringW, whose calls
// are collected rather than written (each returns what the write would: 0 for refused text).
// It returns nonzero to write what it collected, 0 to write nothing.
using ProfileUpdateFunction = int (*)(void* context);

// Takes the writer lock of `file`, runs `update` with the file's current content, and applies
// its changes as WritePrivateProfileChanges does, under the same lock. Returns nonzero on
// success, 0 when nothing was written: the function returned 0, one of its writes was refused
// (every write after it is dropped as well), or the file could not be read or written.
TARVOUTIL_API int UpdatePrivateProfile(const wchar_t* file, ProfileUpdateFunction update,
                                       void* context, ProfileBatchReport* report = nullptr);

// One version of `file`, taken with one status query when it is made. While it lives, this
// thread's reads of `file` through the profile functions answer from that version with exactly
// the results of a read of it (defaults, trimming, quotes, token expansion, buffer cutting); a
// missing or unreadable file answers as it did then. Writes still go to the file, and the
// snapshot does not see them. Snapshots nest; the one made last answers.
class TARVOUTIL_API ProfileSnapshot {
public:
    // Where the snapshot answers: on the thread that makes it, for its lifetime; or only
    // inside Reading scopes, on any thread (one at a time).
    enum class Activation { ThisThread, InReadingScopes };

    explicit ProfileSnapshot(const wchar_t* file, Activation activation = Activation::ThisThread);
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;
    ~ProfileSnapshot();

    class TARVOUTIL_API Reading {
    public:
        explicit Reading(ProfileSnapshot& snapshot);
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading();

    private:
        void* scope_;
    };

private:
    struct State;
    State* state_;
};

} // namespace Util
} // namespace TarvoSDK
