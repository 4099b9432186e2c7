#include "platform/ini/CurrentContent.h"

#include <thread>
#include <utility>

#include "platform/ini/BusyWait.h"
#include "platform/ini/Journal.h"

namespace TarvoSDK {
namespace ini {
namespace {

// A file that lost content less than this long ago may be in the middle of being written again
// by a program that truncated it: it is read again, a pause later, until it has been left alone
// that long. (Two reads that agree prove nothing: file times may keep only a tick of 10 ms, and
// a program that writes again and again shows the same short file each time.)
constexpr os::FileTime kRecentNanoseconds = 30000000;
constexpr std::chrono::milliseconds kPause(5);

bool mayStillBeWritten(const CurrentContent& read, const os::FileStatus* last, Caution caution,
                       os::FileTime now) {
    // (Also a file that another one replaced: another program may truncate the new file too.)
    const bool lostContent = (caution == Caution::ShrunkOrEmpty && read.bytes.empty()) ||
                             (last && read.bytes.size() < last->size);
    return lostContent && now - read.status.modified < kRecentNanoseconds;
}

} // namespace

os::IoError ReadCurrentContent(os::FileSystem& files, ReplaceGate& gate, const std::wstring& target,
                               const os::FileStatus* last, Caution caution,
                               std::chrono::milliseconds patience, CurrentContent& out) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int round = 0;; ++round) {
        out.fromJournal = false;
        os::IoError error = os::IoError::None;
        {
            const ReplaceGate::Read reading(gate);
            error = files.ReadFile(target, os::ReadSharing::RefuseWriters, out.bytes, out.status,
                                   out.readStart);
        }
        if (error != os::IoError::None && error != os::IoError::Busy)
            return error;

        // Looked for after the file was read: a rewrite in place that had begun by then has its
        // journal until it is done, and one that is done left the file whole (the rewrite and
        // the read exclude each other).
        Journal journal;
        const os::IoError journalError = ReadJournal(files, target, journal);
        if (journalError == os::IoError::None && journal.state == Journal::State::Complete) {
            os::FileStatus status = out.status;
            if (error == os::IoError::Busy &&
                files.Status(target, os::StatusDetail::Full, status) != os::IoError::None)
                status = os::FileStatus();
            if (status.exists && journal.Describes(status)) {
                out.status = status;
                out.bytes = std::move(journal.content);
                out.readStart = files.Now();
                out.fromJournal = true;
                return os::IoError::None;
            }
        }

        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (error == os::IoError::Busy) {
            if (late)
                return error;
        } else if (journalError == os::IoError::None) {
            if (!mayStillBeWritten(out, last, caution, files.Now()))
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
