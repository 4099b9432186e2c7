// The version of the interface, the names of its statuses and the thread's last error.
#include "config/capi/LastError.h"
#include "tarvo/tarvo.h"

extern "C" {

// The number is fixed when the library is built, so a program can compare it with the
// TARVO_API_VERSION of the header it was compiled with.
int tarvo_api_version() {
    return TARVO_API_VERSION;
}

// Returns string literals, which stay valid for the whole run and must not be freed or changed.
const char* tarvo_status_text(tarvo_status status) {
    switch (status) {
    case TARVO_OK:
        return "ok";
    case TARVO_ABSENT:
        return "absent";
    case TARVO_INVALID_ARGUMENT:
        return "invalid argument";
    case TARVO_REFUSED:
        return "refused input";
    case TARVO_WRONG_TYPE:
        return "wrong type";
    case TARVO_BUFFER_TOO_SMALL:
        return "buffer too small";
    case TARVO_IO_ERROR:
        return "input/output error";
    case TARVO_OUT_OF_MEMORY:
        return "out of memory";
    case TARVO_INTERNAL_ERROR:
        return "internal error";
    case TARVO_READ_ONLY:
        return "read only";
    // Callers can pass any number, so one that is not listed still gets a text and never NULL.
    default:
        return "unknown status";
    }
}

const char* tarvo_last_error() {
    return tarvo_capi::LastError();
}

} // extern "C"
