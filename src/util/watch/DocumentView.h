// The settings that reads of a parsed file return, within a watch's scope. The one place where
// the watch looks into a document, through the lookups that reads use.
#pragma once

#include <string>

#include "util/ini/Document.h"
#include "util/watch/SettingsView.h"
#include "util/watch/WatchScope.h"

namespace TarvoSDK {
namespace watch {

// `file` is the file's name as the watch was given it, for the rules of token support.
SettingsView ViewOf(const ini::Document& document, const WatchScope& scope,
                    const std::wstring& file);

} // namespace watch
} // namespace TarvoSDK
