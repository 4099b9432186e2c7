// Windows: named locks are named mutexes in the session namespace. An abandoned mutex (its
// holder died) counts as acquired. A mutex may be taken again by the thread that holds it, so
// a table of the names held in this process keeps a second holder in the same thread waiting,
// as on POSIX.
#include "platform/os/NamedLock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "platform/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

class HeldNames {
public:
    static HeldNames& Instance() {
        static HeldNames table;
        return table;
    }

    // Waits until no holder in this process has `name`, then marks it held.
    bool Take(const std::wstring& name, std::uint32_t timeoutMilliseconds) {
        // The guard covers both the wait and the insert, so two threads waiting for one name
        // cannot both find it free; the second sees the first one's entry and goes on waiting.
        std::unique_lock<std::mutex> guard(mutex_);
        const auto free = [&] { return held_.count(name) == 0; };
        if (timeoutMilliseconds == kWaitForever) {
            freed_.wait(guard, free);
        } else if (!freed_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                                    free)) {
            return false;
        }
        held_.insert(name);
        return true;
    }

    // Waiters for different names share one condition variable, so all are woken and each checks
    // its own name again; waking just one could pick a thread whose name is still held. The guard
    // ends before the notification, so a woken thread need not wait for this one to let go of it.
    void Give(const std::wstring& name) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_.erase(name);
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::set<std::wstring> held_;
};

// The full path, in upper case since Windows paths ignore case.
std::wstring lockKey(const std::wstring& path) {
    std::wstring full = win32::ReadGrowing([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    // If no full path comes back, the path as given is the key; the slash and case steps below
    // still apply to it.
    if (full.empty())
        full = path;
    for (wchar_t& c : full) {
        if (c == L'/')
            c = L'\\';
    }
    if (!full.empty())
        ::CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
    return full;
}

// Works on whole 16-bit units, not bytes. The multiplication wraps modulo 2^64, as unsigned
// arithmetic does.
std::uint64_t fnv1a(const std::wstring& data, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const wchar_t c : data) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Fills from the last digit backwards and keeps leading zeros, so the result is 16 digits long:
// 0x2F puts 'f' at index 15, '2' at index 14 and leaves fourteen zeros.
std::wstring hex(std::uint64_t value) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring out(16, L'0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

} // namespace

// `held` is true only while this object owns the mutex and its name stands in the HeldNames table;
// Release relies on both.
struct NamedLock::Impl {
    win32::ScopedHandle mutex;
    std::wstring name;
    bool held = false;
};

NamedLock::NamedLock() : impl_(new Impl) {}

NamedLock::~NamedLock() { Release(); }

bool NamedLock::Held() const { return impl_->held; }

LockResult NamedLock::Acquire(LockPurpose purpose, const std::wstring& path,
                              std::uint32_t timeoutMilliseconds) {
    Release();
    if (path.empty())
        return LockResult::Failed;
    const std::wstring key = lockKey(path);
    // The path is hashed because a mutex name may hold no backslash after its namespace prefix and
    // is limited in length. Two hashes from different starting values give 32 digits, which makes
    // a clash of two paths far less likely than one hash would.
    const std::wstring name = std::wstring(L"Local\\tarvo-lock-") +
                              (purpose == LockPurpose::EngineWriter ? L"w-" : L"m-") +
                              hex(fnv1a(key, 0xCBF29CE484222325ull)) +
                              hex(fnv1a(key, 0x84222325CBF29CE4ull));

    const auto start = std::chrono::steady_clock::now();
    if (!HeldNames::Instance().Take(name, timeoutMilliseconds))
        return LockResult::TimedOut;
    DWORD remaining = INFINITE;
    if (timeoutMilliseconds != kWaitForever) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        // The wait for the table and the wait for the mutex share one timeout: of 500 ms with 120
        // spent, 380 remain. With nothing left the wait is 0, which still takes a mutex that is
        // free.
        remaining = spent >= timeoutMilliseconds ? 0
                                                 : static_cast<DWORD>(timeoutMilliseconds - spent);
    }
    win32::ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex.valid()) {
        HeldNames::Instance().Give(name);
        return LockResult::Failed;
    }
    const DWORD waited = ::WaitForSingleObject(mutex.get(), remaining);
    // From Take onwards, a failing return must give the name back, or later attempts on it in this
    // process would wait for a holder that does not exist.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        HeldNames::Instance().Give(name);
        return waited == WAIT_TIMEOUT ? LockResult::TimedOut : LockResult::Failed;
    }
    impl_->mutex = std::move(mutex);
    impl_->name = name;
    impl_->held = true;
    return LockResult::Acquired;
}

// Must run on the thread that acquired the lock, since Windows lets only the owning thread release
// a mutex. The name is given back last, so a waiter in this process that gets it finds the mutex
// already released.
void NamedLock::Release() {
    if (!impl_->held)
        return;
    ::ReleaseMutex(impl_->mutex.get());
    impl_->mutex.reset();
    impl_->held = false;
    HeldNames::Instance().Give(impl_->name);
}

} // namespace os
} // namespace TarvoSDK
