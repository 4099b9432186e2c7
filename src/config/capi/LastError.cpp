#include "config/capi/LastError.h"

#include <cstring>

namespace tarvo_capi {
namespace {

// A fixed buffer rather than a string: a thread's message survives every failure, out of memory
// included, and nothing needs destroying when a thread ends or the library is unloaded.
constexpr std::size_t kMessageCapacity = 1024;
thread_local char tMessage[kMessageCapacity] = {};

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

tarvo_status Report(tarvo_status status, std::string_view message) noexcept {
    std::size_t length = message.size();
    if (length >= kMessageCapacity) {
        length = kMessageCapacity - 1;
        while (length > 0 && isContinuationByte(message[length]))
            --length;
    }
    if (length > 0)
        std::memcpy(tMessage, message.data(), length);
    tMessage[length] = '\0';
    return status;
}

const char* LastError() noexcept {
    return tMessage;
}

} // namespace tarvo_capi
