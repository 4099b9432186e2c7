// The four profile functions of tarvoutil, on the process's engine: where a file named without
// a folder lies, and the thread's last error of each call.
#include "tarvoutil/Profile.h"

#include <memory>
#include <string>

#include "os/ThreadSlot.h"
#include "util/ini/Engine.h"
#include "util/ini/ProfileCall.h"

namespace TarvoSDK {
namespace Util {
using ini::ProfileCall;

namespace {

// This thread's buffer of ReadPrivateProfileText, kept in a thread slot rather than in a
// thread_local object (os/ThreadSlot.h says why). Where the system gives no slot, a plain
// per-thread pointer keeps it, and the buffer is left to the process when the thread ends.
Array<wchar_t>& threadText() {
    static os::ThreadOwned<Array<wchar_t>> texts;
    if (Array<wchar_t>* text = texts.Get())
        return *text;
    thread_local Array<wchar_t>* unslotted = nullptr;
    if (!unslotted)
        unslotted = std::make_unique<Array<wchar_t>>().release();
    return *unslotted;
}

} // namespace

ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, wchar_t* buffer, ULong size,
                               const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, size, call.file(),
                                        call.failure());
}

ULong GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue, Array<wchar_t>& buffer,
                               const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(section, key, defaultValue, buffer, call.file(),
                                        call.failure());
}

const Array<wchar_t>& ReadPrivateProfileText(const wchar_t* section, const wchar_t* key,
                                             const wchar_t* file, ULong& count) {
    Array<wchar_t>& text = threadText();
    // A buffer that one long text made large is not kept for the reads after it.
    constexpr ArrayLength kLongestKept = 4096;
    if (text.LengthReserved() > kLongestKept)
        text.SetLengthReserved(0);
    // Inside a snapshot of the file, straight from its document: nothing can fail there.
    if (!ini::Engine::Instance().ReadInSnapshot(section, key, L"", text, file, count))
        count = GetPrivateProfileStringW(section, key, L"", text, file);
    return text;
}

ULong GetPrivateProfileSectionNamesW(Array<wchar_t>& buffer, const wchar_t* file) {
    ProfileCall call(file);
    return ini::Engine::Instance().Read(nullptr, nullptr, nullptr, buffer, call.file(),
                                        call.failure());
}

int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file) {
    // The flush of a named file, which every put of a manager makes: every write is on the
    // disk when it returns, so it succeeds at once, and no call touches the last error.
    if (!section && !key && !value && file && *file)
        return 1;
    ProfileCall call(file);
    return ini::Engine::Instance().Write(section, key, value, call.file(), call.failure());
}

} // namespace Util
} // namespace TarvoSDK
