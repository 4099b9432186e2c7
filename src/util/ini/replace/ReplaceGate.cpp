#include "util/ini/replace/ReplaceGate.h"

namespace TarvoSDK {
namespace ini {

ReplaceGate::Read::Read(ReplaceGate& gate) : gate_(gate) {
    std::unique_lock<std::mutex> lock(gate_.mutex_);
    gate_.changed_.wait(lock, [&] { return gate_.replacers_ == 0; });
    ++gate_.readers_;
}

ReplaceGate::Read::~Read() {
    std::lock_guard<std::mutex> lock(gate_.mutex_);
    if (--gate_.readers_ == 0)
        gate_.changed_.notify_all();
}

ReplaceGate::Replace::Replace(ReplaceGate& gate) : gate_(gate) {
    std::unique_lock<std::mutex> lock(gate_.mutex_);
    ++gate_.replacers_;
    gate_.changed_.wait(lock, [&] { return gate_.readers_ == 0; });
}

ReplaceGate::Replace::~Replace() {
    std::lock_guard<std::mutex> lock(gate_.mutex_);
    if (--gate_.replacers_ == 0)
        gate_.changed_.notify_all();
}

} // namespace ini
} // namespace TarvoSDK
