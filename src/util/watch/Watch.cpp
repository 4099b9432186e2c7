// The public watch: a handle on one watcher.
#include "tarvoutil/Watch.h"

#include <utility>

#include "os/System.h"
#include "rules/InputRules.h"
#include "util/watch/Watcher.h"

namespace TarvoSDK {
namespace Util {

struct Watch::Impl {
    std::shared_ptr<watch::Watcher> watcher;

    ~Impl() {
        if (watcher)
            watcher->Stop();
    }
};

Watch::Watch() noexcept = default;
Watch::~Watch() = default;
Watch::Watch(Watch&& other) noexcept = default;
Watch& Watch::operator=(Watch&& other) noexcept = default;

WatchStart Watch::Start(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                        ChangeHandler handler) {
    Stop();
    if (!file || !*file || (key && !section))
        return WatchStart::InvalidArgument;
    if ((section && !ini::IsSafeSection(section)) || (key && !ini::IsSafeKey(key)))
        return WatchStart::InvalidArgument;
    watch::WatchScope scope;
    if (section)
        scope.section = std::wstring(ini::NameArgument(section));
    if (key)
        scope.key = std::wstring(ini::NameArgument(key));
    std::wstring path = os::Current().AbsolutePath(file);
    if (path.empty())
        return WatchStart::InvalidArgument;
    auto impl = std::make_unique<Impl>();
    const WatchStart started =
        watch::Watcher::Start(watch::ProcessServices(), std::move(path), std::move(scope),
                              std::move(handler), impl->watcher);
    if (started == WatchStart::Started)
        impl_ = std::move(impl);
    return started;
}

bool Watch::Active() const {
    return impl_ && impl_->watcher && !impl_->watcher->Stopped();
}

std::intptr_t Watch::PollHandle() const {
    return impl_ ? impl_->watcher->PollHandle() : -1;
}

std::size_t Watch::Drain(const ChangeHandler& handler) {
    if (!impl_)
        return 0;
    // The handler may destroy this object: the watcher is held by the call meanwhile.
    const std::shared_ptr<watch::Watcher> watcher = impl_->watcher;
    return watcher->Drain(handler);
}

void Watch::Stop() {
    impl_.reset();
}

} // namespace Util
} // namespace TarvoSDK
