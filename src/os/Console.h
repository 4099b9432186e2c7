// The standard streams of a command-line program (System's console services).
#pragma once

namespace TarvoSDK {
namespace os {

enum class StandardStream { Output, Error };

} // namespace os
} // namespace TarvoSDK
