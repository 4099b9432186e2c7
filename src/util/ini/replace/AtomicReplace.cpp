#include "util/ini/replace/AtomicReplace.h"

#include <exception>
#include <memory>

#include "util/ini/replace/BusyWait.h"
#include "util/ini/replace/Journal.h"

namespace TarvoSDK {
namespace ini {
namespace {

// Makes a rename durable once the new file is in place. Its failure (or running out of memory
// meanwhile) risks the rename's durability across a power cut only, so the write stands.
void flushFolderAfterSuccess(os::System& system, const std::wstring& target) {
    try {
        (void)system.FlushFolder(target);
    } catch (const std::exception&) {
        // See above.
    }
}

// A new flushed temporary file beside `target` holding `content`.
os::IoError writeTemporary(os::System& system, const std::wstring& target,
                           const os::FileStatus& existing, std::string_view content,
                           std::unique_ptr<os::TempFile>& temp) {
    if (const os::IoError error = system.CreateTemporary(target, existing, temp);
        error != os::IoError::None)
        return error;
    if (const os::IoError error = temp->Write(content.data(), content.size());
        error != os::IoError::None)
        return error;
    return temp->Flush();
}

// Writes `content` over `target` in place, waiting for other programs that hold it; this
// process's reads stand aside meanwhile.
os::IoError rewrite(os::System& system, ReplaceGate& gate, const std::wstring& target,
                    std::string_view content, std::chrono::milliseconds patience) {
    return RetryWhileBusy(patience, [&] {
        const ReplaceGate::Replace replacing(gate);
        return system.RewriteInPlace(target, content);
    });
}

os::IoError removeJournal(os::System& system, ReplaceGate& gate, const std::wstring& target) {
    const ReplaceGate::Replace replacing(gate);
    return system.Remove(JournalPathOf(target));
}

// The rewrite route of ReplaceFile. The journal is complete before it has its name (it is
// written under a temporary name and renamed), and the name is on the disk before the file is
// touched, so a writer that dies at any moment leaves the old content or a complete journal.
os::IoError rewriteThroughJournal(os::System& system, ReplaceGate& gate, const std::wstring& target,
                                  const os::FileStatus& existing, std::string_view content,
                                  std::string_view previous, std::chrono::milliseconds patience) {
    {
        std::unique_ptr<os::TempFile> journal;
        if (const os::IoError error =
                writeTemporary(system, target, existing, EncodeJournal(content, existing), journal);
            error != os::IoError::None)
            return error;
        if (const os::IoError error = system.Replace(*journal, JournalPathOf(target));
            error != os::IoError::None)
            return error;
    }
    // A failed folder flush risks only the journal's durability across a power cut, not
    // across a killed writer: the rewrite goes on.
    (void)system.FlushFolder(target);

    const os::IoError error = rewrite(system, gate, target, content, patience);
    if (error == os::IoError::None) {
        // A journal that stays holds what the file now holds: harmless, and the next writer
        // removes it.
        (void)removeJournal(system, gate, target);
        return os::IoError::None;
    }
    // Nothing written (the file was busy), or the old content put back: without the journal
    // the write did not happen. Otherwise the journal stays, and with it the new content:
    // readers of this library read it, and the next writer finishes the file.
    const bool oldInPlace = error == os::IoError::Busy ||
                            rewrite(system, gate, target, previous, patience) == os::IoError::None;
    if (oldInPlace && removeJournal(system, gate, target) == os::IoError::None)
        return error;
    return os::IoError::None;
}

} // namespace

os::IoError ReplaceFile(os::System& system, ReplaceGate& gate, const std::wstring& target,
                        const os::FileStatus& existing, std::string_view content,
                        std::string_view previous, std::chrono::milliseconds patience,
                        os::FileStatus& status) {
    status = os::FileStatus();
    // A rename would give this name a new file and leave the other names with the old one.
    bool inPlace = existing.exists && existing.links > 1;
    if (!inPlace) {
        std::unique_ptr<os::TempFile> temp;
        if (const os::IoError error = writeTemporary(system, target, existing, content, temp);
            error != os::IoError::None)
            return error;
        os::IoError error = os::IoError::None;
        {
            const ReplaceGate::Replace replacing(gate);
            error = system.Replace(*temp, target);
        }
        if (error == os::IoError::Busy)
            inPlace = true;
        else if (error != os::IoError::None)
            return error;
        else
            // The new file is in place: the write has succeeded, durable or not.
            flushFolderAfterSuccess(system, target);
    }
    if (inPlace) {
        // The journal names the file's identity, which a quick status may lack.
        os::FileStatus identified = existing;
        if (!existing.hasIdentity) {
            if (const os::IoError error = system.Status(target, os::StatusDetail::Full, identified);
                error != os::IoError::None)
                return error;
        }
        if (const os::IoError error = rewriteThroughJournal(system, gate, target, identified,
                                                            content, previous, patience);
            error != os::IoError::None)
            return error;
    }
    // Running out of memory from here on does not undo the write either: the next call finds
    // out the status.
    try {
        if (system.Status(target, os::StatusDetail::Quick, status) != os::IoError::None)
            status = os::FileStatus();
    } catch (const std::exception&) {
        status = os::FileStatus();
    }
    return os::IoError::None;
}

os::IoError FinishInterruptedRewrite(os::System& system, ReplaceGate& gate,
                                     const std::wstring& target,
                                     std::chrono::milliseconds patience) {
    Journal journal;
    if (const os::IoError error = ReadJournal(system, target, journal); error != os::IoError::None)
        return error;
    if (journal.state == Journal::State::None)
        return os::IoError::None;
    if (journal.state == Journal::State::Complete) {
        os::FileStatus now;
        if (const os::IoError error = system.Status(target, os::StatusDetail::Full, now);
            error != os::IoError::None)
            return error;
        // A file deleted or replaced since then is left as it is now.
        if (now.exists && now.regular && journal.Describes(now)) {
            if (const os::IoError error = rewrite(system, gate, target, journal.content, patience);
                error != os::IoError::None)
                return error;
        }
    }
    return removeJournal(system, gate, target);
}

} // namespace ini
} // namespace TarvoSDK
