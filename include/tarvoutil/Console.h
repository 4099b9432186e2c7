// The standard streams and arguments of a command-line program, as wide text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

enum class StandardStream { Output, Error };

// Writes `text` to standard output or standard error. Windows: a console receives the wide
// text itself; a file or pipe receives UTF-8. POSIX: UTF-8 (characters U+DC80..U+DCFF that
// stand alone go out as the single bytes they stand for). False when the text could not be
// written whole.
TARVOUTIL_API bool WriteStandardText(StandardStream stream, std::wstring_view text);

// Reads standard input to its end into `out`. Windows: a console gives its wide text up to a
// Ctrl+Z; a file or pipe gives UTF-8. POSIX: UTF-8 (bytes that are not UTF-8 become U+DC80 +
// byte). False when it could not be read.
TARVOUTIL_API bool ReadStandardInput(std::wstring& out);

// The program's arguments, the program first. Windows: the wide command line split by the
// system's rules (argc and argv are not used); POSIX: argv read as UTF-8.
TARVOUTIL_API std::vector<std::wstring> ProgramArguments(int argc, char** argv);

} // namespace Util
} // namespace TarvoSDK
