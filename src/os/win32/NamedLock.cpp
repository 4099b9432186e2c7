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
// An abandoned mutex (its holder died) counts as acquired, and the lock says so. A mutex may be
// taken again by the thread that holds it, so this process's table of held names keeps a second
// holder in the same thread waiting, as on POSIX. Mutexes stay open once made (OpenMutexes).
#include "os/NamedLock.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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

// The number of names (hard links) of the file `full`, and its file index when it has several;
// 0 when that cannot be told (no such file, or no file).
std::uint32_t linksOf(const std::wstring& full, std::uint64_t& index) {
    const win32::ScopedHandle handle(::CreateFileW(
        full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    FILE_STANDARD_INFO standard{};
    if (!handle.valid() ||
        !::GetFileInformationByHandleEx(handle.get(), FileStandardInfo, &standard,
                                        sizeof standard) ||
        standard.Directory)
        return 0;
    if (standard.NumberOfLinks > 1 && !win32::FileIndexOf(handle.get(), index))
        return 0;
    return standard.NumberOfLinks;
}

// The named mutexes of this process, kept open once made so that a lock costs no creation of
// its mutex (a round trip to the server under Wine), and so that the mutex, with what it tells
// of a holder that died, lives on between locks. Bounded: beyond it, a mutex is opened for one
// lock. Only the holder of a name in HeldLockNames uses its mutex.
class OpenMutexes {
public:
    static OpenMutexes& Instance() {
        static OpenMutexes mutexes;
        return mutexes;
    }

    // The kept mutex of `name`, or null.
    HANDLE Find(const std::wstring& name) {
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto found = open_.find(name);
        return found == open_.end() ? nullptr : found->second.get();
    }
    // Keeps `mutex` open under `name`; false when there is no room (the caller closes it).
    bool Keep(const std::wstring& name, HANDLE mutex) {
        try {
            const std::lock_guard<std::mutex> guard(mutex_);
            if (open_.size() >= kMutexes)
                return false;
            open_.emplace(name, win32::ScopedHandle(mutex));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    static constexpr std::size_t kMutexes = 64;
    std::mutex mutex_;
    std::unordered_map<std::wstring, win32::ScopedHandle> open_;
};

// One mutex of a NamedLock, held, with its name in this process's table.
struct HeldMutex {
    HANDLE mutex = nullptr;
    bool closeOnRelease = false; // a mutex that OpenMutexes did not keep
    std::wstring name;

    bool held() const { return mutex != nullptr; }

    void release() {
        if (!mutex)
            return;
        ::ReleaseMutex(mutex);
        if (closeOnRelease)
            ::CloseHandle(mutex);
        mutex = nullptr;
        HeldLockNames::Instance().Give(name);
    }
};

// Takes the mutex `name`; `holderMayHaveDied` becomes true when it was made now (it has no past
// to tell of) or was abandoned.
LockResult take(HeldMutex& part, const std::wstring& name, const LockDeadline& deadline,
                bool& holderMayHaveDied) {
    if (!HeldLockNames::Instance().Take(name, deadline))
        return LockResult::TimedOut;
    HANDLE mutex = OpenMutexes::Instance().Find(name);
    bool closeOnRelease = false;
    if (!mutex) {
        mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
        if (mutex && ::GetLastError() != ERROR_ALREADY_EXISTS)
            holderMayHaveDied = true;
        closeOnRelease = mutex && !OpenMutexes::Instance().Keep(name, mutex);
    }
    const DWORD waited =
        mutex ? ::WaitForSingleObject(mutex, deadline.RemainingMilliseconds()) : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        if (closeOnRelease)
            ::CloseHandle(mutex);
        HeldLockNames::Instance().Give(name);
        return waited == WAIT_TIMEOUT ? LockResult::TimedOut : LockResult::Failed;
    }
    if (waited == WAIT_ABANDONED)
        holderMayHaveDied = true;
    part.mutex = mutex;
    part.closeOnRelease = closeOnRelease;
    part.name = name;
    return LockResult::Acquired;
}

} // namespace

struct NamedLock::Impl {
    HeldMutex named;
    HeldMutex linked;
    bool holderMayHaveDied = true;
    std::uint32_t linksCounted = 0;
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
    impl_->holderMayHaveDied = true;
    impl_->linksCounted = 0;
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
    bool mayHaveDied = false;
    LockResult result = take(impl_->named, name, deadline, mayHaveDied);
    std::uint64_t fileIndex = 0;
    const std::uint32_t links =
        result == LockResult::Acquired && writer ? linksOf(full, fileIndex) : 0;
    if (links > 1) {
        result =
            take(impl_->linked, L"Local\\tarvo-lock-i-" + hex(fileIndex), deadline, mayHaveDied);
        if (result != LockResult::Acquired)
            impl_->named.release();
    }
    impl_->holderMayHaveDied = mayHaveDied;
    impl_->linksCounted = result == LockResult::Acquired ? links : 0;
    return result;
}

bool NamedLock::LastHolderMayHaveDied() const {
    return impl_->holderMayHaveDied;
}

std::uint32_t NamedLock::FileLinksCounted() const {
    return impl_->linksCounted;
}

void NamedLock::Release() {
    impl_->linked.release();
    impl_->named.release();
}

} // namespace os
} // namespace TarvoSDK
