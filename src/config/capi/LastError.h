// The message of the last call of the interface on each thread (tarvo_last_error).
#pragma once

#include <string_view>

#include "tarvo/tarvo.h"

namespace tarvo_capi {

// Makes `message` the calling thread's last error (cut, at a character, to what the thread's
// fixed buffer holds) and returns `status`. Never allocates and never fails.
tarvo_status Report(tarvo_status status, std::string_view message) noexcept;

// The calling thread's last error; the empty text after a call that succeeded.
const char* LastError() noexcept;

} // namespace tarvo_capi
