// The frame of every entry point: the thread's last error cleared first, every exception caught
// and turned into a status, and the checks of a handle and of the names that calls take.
#pragma once

#include <new>
#include <string>

#include "config/capi/LastError.h"
#include "config/capi/Text.h"
#include "tarvo/tarvo.h"

namespace tarvo_capi {

// Runs `body`, which returns a status; nothing escapes.
template <typename Body> tarvo_status Guarded(Body&& body) noexcept {
    Report(TARVO_OK, {});
    try {
        const tarvo_status status = body();
        if (status != TARVO_OK && LastError()[0] == '\0')
            Report(status, tarvo_status_text(status));
        return status;
    } catch (const std::bad_alloc&) {
        return Report(TARVO_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return Report(TARVO_INTERNAL_ERROR, "unexpected failure inside the library");
    }
}

inline tarvo_status CheckHandle(const tarvo_settings* settings) {
    return settings ? TARVO_OK : Report(TARVO_INVALID_ARGUMENT, "the settings handle is NULL");
}

// A section and a key, as wide text.
struct Names {
    std::wstring section;
    std::wstring key;
};

// The handle checked and both names taken.
template <typename Char>
tarvo_status TakeNames(const tarvo_settings* settings, const Char* section, const Char* key,
                       Names& names) {
    if (const tarvo_status status = CheckHandle(settings))
        return status;
    if (const tarvo_status status = TakeText(section, "section", names.section))
        return status;
    return TakeText(key, "key", names.key);
}

} // namespace tarvo_capi
