// POSIX: a thread-specific data key, whose destructor the thread library calls as a thread ends.
#include "os/ThreadSlot.h"

#include <pthread.h>

namespace TarvoSDK {
namespace os {
namespace {

pthread_key_t keyOf(std::uintptr_t key) {
    return static_cast<pthread_key_t>(key);
}

} // namespace

ThreadSlot::ThreadSlot(Cleanup cleanup) : cleanup_(cleanup) {
    pthread_key_t key{};
    usable_ = pthread_key_create(&key, cleanup_) == 0;
    if (usable_)
        key_ = static_cast<std::uintptr_t>(key);
}

ThreadSlot::~ThreadSlot() {
    if (!usable_)
        return;
    if (void* value = Get()) {
        pthread_setspecific(keyOf(key_), nullptr);
        cleanup_(value);
    }
    pthread_key_delete(keyOf(key_));
}

void* ThreadSlot::Get() const {
    return usable_ ? pthread_getspecific(keyOf(key_)) : nullptr;
}

// NOLINTNEXTLINE(readability-make-member-function-const): it changes the thread's value
bool ThreadSlot::Set(void* value) {
    return usable_ && pthread_setspecific(keyOf(key_), value) == 0;
}

} // namespace os
} // namespace TarvoSDK
