// tarvo-ini: the command-line tool on ConfigManager.
#include <new>
#include <string>
#include <vector>

#include "Run.h"
#include "Text.h"
#include "tarvoutil/Console.h"

namespace {

using TarvoSDK::Util::StandardStream;

// The line break is added after OneLine, which would otherwise escape it.
bool writeError(const std::wstring& message) {
    return TarvoSDK::Util::WriteStandardText(StandardStream::Error,
                                             L"tarvo-ini: " + tarvo_ini::OneLine(message) + L"\n");
}

} // namespace

int main(int argc, char** argv) {
    tarvo_ini::ToolResult result;
    try {
        // The arguments are gathered inside the try as well, so running out of memory there is
        // also reported as a failure.
        result = tarvo_ini::RunTool(TarvoSDK::Util::ProgramArguments(argc, argv));
    } catch (const std::bad_alloc&) {
        result = tarvo_ini::ToolResult::Failure(tarvo_ini::kExitFailed, L"out of memory");
    }
    // Output goes before the note and the error. If it cannot be written, that failure replaces
    // the result's own status, note and error.
    if (!result.out.empty() &&
        !TarvoSDK::Util::WriteStandardText(StandardStream::Output, result.out)) {
        writeError(L"cannot write to standard output");
        return tarvo_ini::kExitFailed;
    }
    if (!result.note.empty())
        writeError(result.note);
    if (!result.error.empty())
        writeError(result.error);
    return result.status;
}
