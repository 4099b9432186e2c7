#include "os/System.h"

#include <atomic>

#include "os/RealSystem.h"
#include "os/SystemWrapper.h"

namespace TarvoSDK {
namespace os {
namespace {

// The system in use: every call goes to the system in place at that moment.
class InstalledSystem final : public SystemWrapper {
public:
    InstalledSystem() : SystemWrapper(Real()), target_(&Real()) {}

    System* Exchange(System* replacement) { return target_.exchange(replacement); }

    // Passed on as well, so that the system in place compares as it reads where it can.
    IoError ReadFileIfChanged(const std::wstring& path, ReadSharing sharing, std::string_view known,
                              std::string& bytes, bool& unchanged, FileStatus& status,
                              FileTime& readStart) override {
        return Target().ReadFileIfChanged(path, sharing, known, bytes, unchanged, status,
                                          readStart);
    }

protected:
    System& Target() const override { return *target_.load(std::memory_order_acquire); }

private:
    std::atomic<System*> target_;
};

InstalledSystem& installed() {
    static InstalledSystem system;
    return system;
}

} // namespace

System& Real() {
    static RealSystem system;
    return system;
}

System& Current() {
    return installed();
}

System* Install(System* replacement) {
    return installed().Exchange(replacement);
}

ScopedSystem::ScopedSystem(System& replacement) : previous_(Install(&replacement)) {}

ScopedSystem::~ScopedSystem() {
    Install(previous_);
}

} // namespace os
} // namespace TarvoSDK
