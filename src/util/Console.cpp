// The standard streams and arguments of a command-line program, for programs on tarvoutil.
#include "tarvoutil/Console.h"

#include "os/System.h"

namespace TarvoSDK {
namespace Util {

bool WriteStandardText(StandardStream stream, std::wstring_view text) {
    return os::Current().WriteStandardText(
        stream == StandardStream::Output ? os::StandardStream::Output : os::StandardStream::Error,
        text);
}

bool ReadStandardInput(std::wstring& out) {
    return os::Current().ReadStandardInput(out);
}

std::vector<std::wstring> ProgramArguments(int argc, char** argv) {
    return os::Current().ProgramArguments(argc, argv);
}

} // namespace Util
} // namespace TarvoSDK
