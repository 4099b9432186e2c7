/*
 * Decides whether a put may go ahead and turns its outcome into a status. The setters call
 * CheckWrite first, which tests the handle and then the texts, and pass the put's number to
 * WriteResult afterwards. A refusal for structure also leaves a mark on the settings, which
 * outlasts the call.
 */
#include "config/capi/Writes.h"

#include "config/capi/Handle.h"
#include "config/capi/Utf8.h"
#include "tarvoutil/ProfileInput.h"

namespace tarvo_capi {
namespace {

// Null stands for "no problem", so CheckStructure can use the result both as its test and as the
// message.
const char* keyProblem(TarvoSDK::Util::ProfileTextProblem problem) {
    using TarvoSDK::Util::ProfileTextProblem;
    switch (problem) {
    case ProfileTextProblem::None:
        return nullptr;
    case ProfileTextProblem::LineBreak:
        return "the key contains a line break or NUL";
    case ProfileTextProblem::EqualsSign:
        return "the key contains '='";
    case ProfileTextProblem::StartsWithBracket:
        return "the key starts with '['";
    case ProfileTextProblem::StartsWithSemicolon:
        return "the key starts with ';'";
    }
    return "the key cannot be stored";
}

tarvo_status refused(const char* cause) {
    return Report(TARVO_REFUSED, std::string("refused: ") + cause +
                                     ", which would change the structure of the file; nothing "
                                     "was written");
}

} // namespace

// Stops at the first problem, in the order section, key, value. For a key reported as EqualsSign
// the caller reads "refused: the key contains '='", even if the value is bad too.
tarvo_status CheckStructure(const Names& names, const std::wstring* value) {
    using TarvoSDK::Util::ProfileTextProblem;
    if (TarvoSDK::Util::SectionTextProblem(names.section) != ProfileTextProblem::None)
        return refused("the section name contains a line break or NUL");
    if (const char* problem = keyProblem(TarvoSDK::Util::KeyTextProblem(names.key)))
        return refused(problem);
    if (value && TarvoSDK::Util::ValueTextProblem(*value) != ProfileTextProblem::None)
        return refused("the value contains a line break or NUL");
    return TARVO_OK;
}

tarvo_status CheckWritable(const tarvo_settings& settings) {
    if (settings.kind != tarvo_settings::Kind::Snapshot)
        return TARVO_OK;
    return Report(TARVO_READ_ONLY, "a snapshot is read only; nothing was written");
}

tarvo_status CheckWrite(tarvo_settings& settings, const Names& names, const std::wstring* value) {
    if (const tarvo_status status = CheckWritable(settings))
        return status;
    const tarvo_status status = CheckStructure(names, value);
    // Set for refused text only; a snapshot has already returned above with the flag untouched.
    if (status == TARVO_REFUSED)
        settings.refusedWrite = true;
    return status;
}

tarvo_status WriteResult(int result, tarvo_settings& settings) {
    // Any nonzero result is success, negative ones included.
    if (result != 0)
        return TARVO_OK;
    return Report(TARVO_IO_ERROR,
                  "cannot write " + Utf8FromWide(settings.path()) +
                      " (its folder may be missing, the file or folder read-only, the disk full, "
                      "or the file held by another program); the old file is unchanged");
}

} // namespace tarvo_capi
