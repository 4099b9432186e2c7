/*
 * Words the failures of typed reads, naming the key, its section and the file.
 */
#include "config/capi/TypedText.h"

#include "config/capi/Handle.h"
#include "config/capi/Text.h"

namespace tarvo_capi {

// Needs the handle's lock, since the path comes from the manager.
tarvo_status ReportAbsent(tarvo_settings& settings, const Names& names, bool empty) {
    return Report(TARVO_ABSENT, KeyPlace(names.section, names.key, settings.path()) +
                                    (empty ? " holds no value" : " is not there"));
}

// Quotes the stored text, so control characters in it appear as escapes.
tarvo_status ReportWrongType(tarvo_settings& settings, const Names& names, std::wstring_view text,
                             const std::string& why) {
    return Report(TARVO_WRONG_TYPE, KeyPlace(names.section, names.key, settings.path()) +
                                        " holds " + Quoted(text) + ", which is " + why);
}

} // namespace tarvo_capi
