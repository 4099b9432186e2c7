// The start of a file that a write creates: the entries registered for it
// (tarvoutil/NewFileEntries.h).
#pragma once

#include <memory>

#include "os/Platform.h"
#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

// `empty` (a file that does not exist yet) with the entries registered for `file` stored in it;
// null when `file` has none. An entry that the new file's encoding cannot hold is left out.
std::shared_ptr<const Document> SeedNewFile(const Document& empty, const wchar_t* file,
                                            const os::TextConventions& conventions);

} // namespace ini
} // namespace TarvoSDK
