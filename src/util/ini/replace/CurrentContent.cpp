#include "util/ini/replace/CurrentContent.h"

#include <thread>
#include <utility>

#include "util/ini/replace/BusyWait.h"
#include "util/ini/replace/Journal.h"

namespace TarvoSDK {
namespace ini {
namespace {

// A file that lost content less than this long ago may be in the middle of being written again
// by a program that truncated it: it is read again, a pause later, until it has been left alone
// that long. (Two reads that agree prove nothing: file times may keep only a tick of 10 ms, and
// a program that writes again and again shows the same short file each time.)
constexpr std::chrono::milliseconds kRecent(20);
constexpr std::chrono::milliseconds kPause(5);

// (Also a file that another one replaced: another program may truncate the new file too.)
bool lostContent(const CurrentContent& read, const os::FileStatus* last, std::string_view lastBytes,
                 Caution caution) {
    const std::size_t size = read.Size(lastBytes);
    return (caution == Caution::ShrunkOrEmpty && size == 0) || (last && size < last->size);
}

// True while the file was modified less than kRecent ago. A modification time in the future (a
// file system that rounds times up, or another machine's clock) cannot tell: then the file is
// watched for kRecent from the moment it was first found short.
bool changedRecently(const os::FileStatus& status, os::FileTime now,
                     std::chrono::steady_clock::time_point firstSeen) {
    const os::FileTime age = now - status.modified;
    if (age >= 0)
        return age < std::chrono::nanoseconds(kRecent).count();
    return std::chrono::steady_clock::now() - firstSeen < kRecent;
}

} // namespace

os::IoError ReadCurrentContent(os::System& system, ReplaceGate& gate, const std::wstring& target,
                               const os::FileStatus* last, std::string_view lastBytes,
                               Caution caution, Journals journals,
                               std::chrono::milliseconds patience, CurrentContent& out) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::chrono::steady_clock::time_point firstShort; // when the file was first found short
    bool seenShort = false;
    for (int round = 0;; ++round) {
        out.fromJournal = false;
        out.unchanged = false;
        os::IoError error = os::IoError::None;
        {
            const ReplaceGate::Read reading(gate);
            error =
                last ? system.ReadFileIfChanged(target, os::ReadSharing::RefuseWriters, lastBytes,
                                                out.bytes, out.unchanged, out.status, out.readStart)
                     : system.ReadFile(target, os::ReadSharing::RefuseWriters, out.bytes,
                                       out.status, out.readStart);
        }
        if (error != os::IoError::None && error != os::IoError::Busy)
            return error;

        // Looked for after the file was read: a rewrite in place that had begun by then has its
        // journal until it is done, and one that is done left the file whole (the rewrite and
        // the read exclude each other).
        Journal journal;
        const os::IoError journalError = journals == Journals::LookAfterRead
                                             ? ReadJournal(system, target, journal)
                                             : os::IoError::None;
        if (journalError == os::IoError::None && journal.state == Journal::State::Complete) {
            os::FileStatus status = out.status;
            if (error == os::IoError::Busy &&
                system.Status(target, os::StatusDetail::Full, status) != os::IoError::None)
                status = os::FileStatus();
            if (status.exists && journal.Describes(status)) {
                out.status = status;
                out.bytes = std::move(journal.content);
                out.unchanged = false;
                out.readStart = system.Now();
                out.fromJournal = true;
                return os::IoError::None;
            }
        }

        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (error == os::IoError::Busy) {
            if (late)
                return error;
        } else if (journalError == os::IoError::None) {
            if (!lostContent(out, last, lastBytes, caution))
                return os::IoError::None;
            if (!seenShort) {
                seenShort = true;
                firstShort = std::chrono::steady_clock::now();
            }
            if (!changedRecently(out.status, system.Now(), firstShort))
                return os::IoError::None;
            // Never left alone for long: another program writes it all along.
            if (late)
                return os::IoError::Busy;
            std::this_thread::sleep_for(kPause);
            continue;
        } else if (late) {
            // A journal that cannot be read (one being removed) is tried again until the
            // patience is spent, then left aside.
            return os::IoError::None;
        }
        PauseBeforeRetry(round);
    }
}

} // namespace ini
} // namespace TarvoSDK
