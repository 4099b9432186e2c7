// Windows: a fiber-local storage index, whose callback the system calls as a thread ends (and,
// for every thread's value, when the index is freed).
#include "os/ThreadSlot.h"

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {

ThreadSlot::ThreadSlot(Cleanup cleanup) : cleanup_(cleanup) {
    const DWORD index = ::FlsAlloc(cleanup_);
    usable_ = index != FLS_OUT_OF_INDEXES;
    if (usable_)
        key_ = index;
}

ThreadSlot::~ThreadSlot() {
    if (!usable_)
        return;
    const DWORD index = static_cast<DWORD>(key_);
    if (void* value = Get()) {
        ::FlsSetValue(index, nullptr);
        cleanup_(value);
    }
    ::FlsFree(index);
}

void* ThreadSlot::Get() const {
    return usable_ ? ::FlsGetValue(static_cast<DWORD>(key_)) : nullptr;
}

bool ThreadSlot::Set(void* value) {
    return usable_ && ::FlsSetValue(static_cast<DWORD>(key_), value) != 0;
}

} // namespace os
} // namespace TarvoSDK
