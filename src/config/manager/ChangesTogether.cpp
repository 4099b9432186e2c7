// Updates, batches and snapshots of a manager's file: the view is a copy of the manager, and the
// engine sends the thread's calls on the file to the update, batch or snapshot meanwhile.
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Profile.h"
#include "tarvoutil/ProfileBatch.h"

namespace {

// Flushes the file, as after every put.
void flush(const wchar_t* file) {
    TarvoSDK::Util::WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
}

} // namespace

ConfigManager ConfigManager::viewOf() const {
    ConfigManager view(*this);
    view.sectionNameCacheValid = false;
    return view;
}

int ConfigManager::update(ViewFunction function, void* context) {
    if (!function)
        return 0;
    struct Call {
        const ConfigManager& manager;
        ViewFunction function;
        void* context;
    } call{*this, function, context};
    sectionNameCacheValid = false;
    const int result = TarvoSDK::Util::UpdatePrivateProfile(
        iniFile,
        [](void* pending) {
            Call& running = *static_cast<Call*>(pending);
            ConfigManager view = running.manager.viewOf();
            return running.function(view, running.context) != 0 ? 1 : 0;
        },
        &call);
    flush(iniFile);
    return result;
}

int ConfigManager::batch(ViewFunction function, void* context) {
    if (!function)
        return 0;
    sectionNameCacheValid = false;
    TarvoSDK::Util::ProfileBatch changes(iniFile);
    int accepted = 0;
    {
        ConfigManager view = viewOf();
        const TarvoSDK::Util::ProfileBatch::Collecting collecting(changes);
        accepted = function(view, context);
    }
    const int result = accepted != 0 ? changes.Commit() : 0;
    flush(iniFile);
    return result;
}

int ConfigManager::snapshot(ViewFunction function, void* context) {
    if (!function)
        return 0;
    const TarvoSDK::Util::ProfileSnapshot version(iniFile);
    ConfigManager view = viewOf();
    return function(view, context);
}
