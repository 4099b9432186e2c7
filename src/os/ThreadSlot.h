// One pointer for each thread, with a function that takes care of a thread's pointer when the
// thread ends. Per-thread objects that must be destroyed (buffers that own memory) live here
// rather than in thread_local variables: the Windows build's thread-local storage is emulated,
// and at a thread's end it frees the storage of thread_local objects before their destructors
// run, so those destructors would read and free memory that is no longer theirs. thread_local
// stays fine for data without a destructor.
#pragma once

#include <cstdint>
#include <memory>

namespace TarvoSDK {
namespace os {

class ThreadSlot {
public:
    using Cleanup = void (*)(void* value);

    // `cleanup` receives a thread's value, when not null, as that thread ends, and the calling
    // thread's when the slot is destroyed.
    explicit ThreadSlot(Cleanup cleanup);
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;
    ~ThreadSlot();

    // This thread's value: null until the thread sets one.
    void* Get() const;
    // Makes `value` this thread's value (the old one is not cleaned up). False when the system
    // had no slot to give or could not keep the value: the caller still owns it.
    bool Set(void* value);

private:
    Cleanup cleanup_;
    std::uintptr_t key_ = 0;
    bool usable_ = false;
};

// One T for each thread that asks, made at its first Get and destroyed as the thread ends.
template <typename T> class ThreadOwned {
public:
    ThreadOwned() : slot_([](void* value) { delete static_cast<T*>(value); }) {}

    // This thread's T; null when the system keeps no slot for it.
    T* Get() {
        if (auto* value = static_cast<T*>(slot_.Get()))
            return value;
        auto made = std::make_unique<T>();
        return slot_.Set(made.get()) ? made.release() : nullptr;
    }

private:
    ThreadSlot slot_;
};

} // namespace os
} // namespace TarvoSDK
