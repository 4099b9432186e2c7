// Windows: a named lock is a named mutex in the session namespace, named after the identity of
// the file's folder (its file index, read from the folder itself, so that "\\?\" paths, 8.3
// short names, substituted drives, junctions and case all lead to one name) and the file's
// name as Windows compares names (upper case; the long name where the path gives the short
// name of an existing entry).
//
// The folder's volume is not part of the name: asking for its serial number costs most of a
// millisecond under Wine on every write. Without it, two files of one name in folders of equal
// index on two volumes share a lock (one waits for the other); one file never gets two.
//
// An abandoned mutex (its holder died) counts as acquired. A mutex may be taken again by the
// thread that holds it, so this process's table of held names keeps a second holder in the same
// thread waiting, as on POSIX.
#include "os/NamedLock.h"

#include <cstdint>
#include <memory>
#include <string>

#include "os/HeldLockNames.h"
#include "os/win32/WindowsSupport.h"
#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace os {
namespace {

std::uint64_t fnv1a(const std::wstring& data, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const wchar_t c : data) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::wstring hex(std::uint64_t value) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring out(16, L'0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

// The name of the entry that the full path `full` names in its folder, as Windows compares
// names. Generated short names hold a '~', so only such a name is looked up (a wildcard would
// match other entries, so none is).
std::wstring foldedLeaf(const std::wstring& full, std::size_t leafStart) {
    std::wstring leaf = full.substr(leafStart);
    if (leaf.find(L'~') != std::wstring::npos && leaf.find_first_of(L"*?") == std::wstring::npos) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW(full.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, ::FindClose);
            leaf = found.cFileName;
        }
    }
    for (wchar_t& c : leaf)
        c = text::Fold(c);
    return leaf;
}

// The file index of the folder of the full path `full` (which ends in `\` + leaf).
bool folderIndexOf(const std::wstring& full, std::size_t leafStart, std::uint64_t& index) {
    // The folder with its trailing separator: "C:\" is the root, where "C:" would be the
    // current folder of drive C, and "\\?\C:" the volume itself.
    const std::wstring folder = full.substr(0, leafStart);
    const win32::ScopedHandle handle(
        ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() && win32::FileIndexOf(handle.get(), index);
}

// The file index of `full` when it is a file with more than one hard link.
bool linkedFileIndexOf(const std::wstring& full, std::uint64_t& index) {
    const win32::ScopedHandle handle(::CreateFileW(
        full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    FILE_STANDARD_INFO standard{};
    return handle.valid() &&
           ::GetFileInformationByHandleEx(handle.get(), FileStandardInfo, &standard,
                                          sizeof standard) &&
           !standard.Directory && standard.NumberOfLinks > 1 &&
           win32::FileIndexOf(handle.get(), index);
}

// One mutex of a NamedLock, held, with its name in this process's table.
struct HeldMutex {
    win32::ScopedHandle mutex;
    std::wstring name;

    bool held() const { return mutex.valid(); }

    void release() {
        if (!mutex.valid())
            return;
        ::ReleaseMutex(mutex.get());
        mutex.reset();
        HeldLockNames::Instance().Give(name);
    }
};

LockResult take(HeldMutex& part, const std::wstring& name, const LockDeadline& deadline) {
    if (!HeldLockNames::Instance().Take(name, deadline))
        return LockResult::TimedOut;
    win32::ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    const DWORD waited = mutex.valid()
                             ? ::WaitForSingleObject(mutex.get(), deadline.RemainingMilliseconds())
                             : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        HeldLockNames::Instance().Give(name);
        return waited == WAIT_TIMEOUT ? LockResult::TimedOut : LockResult::Failed;
    }
    part.mutex = std::move(mutex);
    part.name = name;
    return LockResult::Acquired;
}

} // namespace

struct NamedLock::Impl {
    HeldMutex named;
    HeldMutex linked;
};

NamedLock::NamedLock() : impl_(new Impl) {}

NamedLock::~NamedLock() {
    Release();
}

bool NamedLock::Held() const {
    return impl_->named.held();
}

LockResult NamedLock::Acquire(LockPurpose purpose, const std::wstring& path,
                              std::uint32_t timeoutMilliseconds) {
    Release();
    const LockDeadline deadline(timeoutMilliseconds);
    if (path.empty())
        return LockResult::Failed;
    const std::wstring full = win32::ReadGrowing([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    const std::size_t slash = full.find_last_of(L'\\');
    std::uint64_t folderIndex = 0;
    if (slash == std::wstring::npos || slash + 1 == full.size() ||
        !folderIndexOf(full, slash + 1, folderIndex))
        return LockResult::Failed;
    const std::wstring leaf = foldedLeaf(full, slash + 1);
    const bool writer = purpose == LockPurpose::EngineWriter;
    const std::wstring name = std::wstring(L"Local\\tarvo-lock-") + (writer ? L"w-" : L"m-") +
                              hex(folderIndex) + L"-" + hex(fnv1a(leaf, 0xCBF29CE484222325ull)) +
                              hex(fnv1a(leaf, 0x84222325CBF29CE4ull));
    LockResult result = take(impl_->named, name, deadline);
    std::uint64_t fileIndex = 0;
    if (result == LockResult::Acquired && writer && linkedFileIndexOf(full, fileIndex)) {
        result = take(impl_->linked, L"Local\\tarvo-lock-i-" + hex(fileIndex), deadline);
        if (result != LockResult::Acquired)
            impl_->named.release();
    }
    return result;
}

void NamedLock::Release() {
    impl_->linked.release();
    impl_->named.release();
}

} // namespace os
} // namespace TarvoSDK
