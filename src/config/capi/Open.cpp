// Handles: tarvo_open, tarvo_open_w, tarvo_open_default, tarvo_close and the file's path.
#include <mutex>
#include <string>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/Text.h"
#include "config/capi/Utf8.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Files.h"

using namespace tarvo_capi;

namespace {

tarvo_status openOn(const std::wstring& path, tarvo_settings** settings) {
    *settings = new tarvo_settings(path);
    return TARVO_OK;
}

template <typename Char> tarvo_status open(const Char* path, tarvo_settings** settings) {
    return Guarded([&]() -> tarvo_status {
        if (!settings)
            return Report(TARVO_INVALID_ARGUMENT, "the handle pointer is NULL");
        *settings = nullptr;
        std::wstring given;
        if (const tarvo_status status = TakeText(path, "path", given))
            return status;
        if (given.empty())
            return Report(TARVO_INVALID_ARGUMENT, "the path is empty");
        // Taken from the current folder now, so that a later change of folder (or, on Windows,
        // the rule that a bare file name means the Windows folder) cannot move the file.
        const std::wstring absolute = TarvoSDK::Util::AbsolutePath(given);
        if (absolute.empty())
            return Report(TARVO_IO_ERROR, "cannot make " + Quoted(given) +
                                              " a full path: the current folder is unknown");
        return openOn(absolute, settings);
    });
}

template <typename Char>
tarvo_status path(tarvo_settings* settings, Char* buffer, std::size_t size, std::size_t* needed) {
    return Guarded([&]() -> tarvo_status {
        if (const tarvo_status status = StartBuffer(buffer, size, needed))
            return status;
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        const std::lock_guard<std::mutex> hold(settings->lock);
        return GiveText(settings->path(), buffer, size, needed);
    });
}

} // namespace

extern "C" {

tarvo_status tarvo_open(const char* path, tarvo_settings** settings) {
    return open(path, settings);
}

tarvo_status tarvo_open_w(const wchar_t* path, tarvo_settings** settings) {
    return open(path, settings);
}

tarvo_status tarvo_open_default(tarvo_settings** settings) {
    return Guarded([&]() -> tarvo_status {
        if (!settings)
            return Report(TARVO_INVALID_ARGUMENT, "the handle pointer is NULL");
        *settings = nullptr;
        // The process-wide manager only names the file: the handle's manager is its own, so
        // that the host's current section is never changed.
        return openOn(getCfgMgr().getIniFile(), settings);
    });
}

tarvo_status tarvo_close(tarvo_settings* settings) {
    return Guarded([&]() -> tarvo_status {
        delete settings;
        return TARVO_OK;
    });
}

tarvo_status tarvo_path(tarvo_settings* settings, char* buffer, size_t size, size_t* needed) {
    return path(settings, buffer, size, needed);
}

tarvo_status tarvo_path_w(tarvo_settings* settings, wchar_t* buffer, size_t size, size_t* needed) {
    return path(settings, buffer, size, needed);
}

} // extern "C"
