// Why a call of the engine failed, as the profile functions report it in the thread's last
// error (docs/ini-format.md lists the codes).
#pragma once

#include <cstdint>

#include "os/Files.h"
#include "os/LastError.h"

namespace TarvoSDK {
namespace ini {

enum class Failure : std::uint8_t {
    None,
    NullSection,   // a write with a null section and a key or a value
    NullFileName,  // no file name at all
    EmptyFileName, // the file name ""
    UnsafeText,    // a section, key or value that would change the file's structure
    CannotEncode,  // a character that no encoding of the file can hold
    FileMissing,   // a read found no file (it gave the defaults)
    FolderMissing, // a folder on the path of a written file does not exist
    NotAFile,      // a folder, device or other entry in place of the file
    AccessDenied,
    SharingViolation,
    DiskFull,
    FileTooLarge,
    LockTimeout, // the writer lock was not acquired in time
    ReadFault,   // reading the file failed for another reason
    WriteFault,  // writing the file failed for another reason
};

// Whether a step of the file system read the file or wrote it: a missing entry means a
// missing file to a reader and a missing folder to a writer.
enum class IoDirection : std::uint8_t { Reading, Writing };

// The failure of a file-system step that gave `error` (not IoError::None).
Failure FailureOf(os::IoError error, IoDirection direction);

// The last error that reports `failure` (not Failure::None). FileMissing gives FileNotFound;
// the profile functions tell a missing folder apart (os::LastErrorScope::ReportMissingFile).
os::LastError LastErrorOf(Failure failure);

} // namespace ini
} // namespace TarvoSDK
