// TarvoSDK::Util::FileMutexObject on the named-lock primitive.
#include "tarvoutil/FileMutex.h"

#include <string>

#include "os/System.h"

namespace TarvoSDK {
namespace Util {

class FileMutexObject::Impl {
public:
    os::NamedLock lock;
    bool locked = false;
};

// A null or empty path attempts no lock, and any result but Acquired counts as failure. Neither
// case is signalled here, so callers must ask IsLocked before relying on the lock.
FileMutexObject::FileMutexObject(const wchar_t* filePath, ULong timeoutMilliseconds)
    : impl_(new Impl) {
    if (filePath && *filePath)
        impl_->locked = os::Current().AcquireLock(impl_->lock, os::LockPurpose::FileMutex, filePath,
                                                  timeoutMilliseconds) == os::LockResult::Acquired;
}

// Destroys the NamedLock together with its holder.
FileMutexObject::~FileMutexObject() {
    delete impl_;
}

bool FileMutexObject::IsLocked() const {
    return impl_->locked;
}

} // namespace Util
} // namespace TarvoSDK
