// Reads the content of a settings file as some writer left it whole: never half of a rewrite
// in place, whether by a writer of this library (its journal is read instead) or by another
// program that truncates the file and writes it anew (the read waits until that is done).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/System.h"
#include "util/ini/replace/ReplaceGate.h"

namespace TarvoSDK {
namespace ini {

struct CurrentContent {
    std::string bytes;          // empty when `unchanged`
    os::FileStatus status;      // of the file (also when the bytes come from its journal)
    os::FileTime readStart = 0; // the clock just before the bytes were read
    bool fromJournal = false;   // the content of a rewrite in place that is not done yet
    bool unchanged = false;     // the file holds the bytes of the last version read

    std::size_t Size(std::string_view lastBytes) const {
        return unchanged ? lastBytes.size() : bytes.size();
    }
};

// How much a file that lost content a moment ago is distrusted.
enum class Caution : std::uint8_t {
    // A file shorter than the last version read of it.
    Shrunk,
    // Also an empty file: a write must never build on a file that another program has just
    // truncated.
    ShrunkOrEmpty,
};

// Whether the read looks for a journal of `target`.
enum class Journals : std::uint8_t {
    // After the file was read: a rewrite in place may be at work, or left unfinished.
    LookAfterRead,
    // Not at all: the caller holds the writer lock and has finished what a rewrite in place
    // left behind (FinishInterruptedRewrite), and only a holder of that lock makes a journal.
    SettledUnderLock,
};

// Reads `target`. A read that finds the file open for writing by another program tries again
// for up to `patience`, then fails with Busy. So does a file that is shorter than `last` (the
// status of the last version read, if any; with ShrunkOrEmpty also an empty file) and changed
// a moment ago: a program that truncated it may be about to write it, so it
// is read again until it has been left alone for a moment. The read of the file itself passes
// through `gate`. With `last`, `lastBytes` are that version's bytes: a file that still holds
// them is told `unchanged` rather than copied.
os::IoError ReadCurrentContent(os::System& system, ReplaceGate& gate, const std::wstring& target,
                               const os::FileStatus* last, std::string_view lastBytes,
                               Caution caution, Journals journals,
                               std::chrono::milliseconds patience, CurrentContent& out);

} // namespace ini
} // namespace TarvoSDK
