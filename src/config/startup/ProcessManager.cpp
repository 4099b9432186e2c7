// getCfgMgr: the process-wide manager and the start-up block that its first call runs.
#include <atomic>
#include <mutex>
#include <string>

#include "config/manager/LibraryFile.h"
#include "rules/StartupRules.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/Path.h"
#include "tarvoutil/Process.h"
#include "tarvoutil/WStr.h"

namespace {

constexpr int kMajorVersion = 2025;
constexpr int kMinorVersion = 1;
constexpr TarvoSDK::ULong kProcessManagerUserValue = 256;

// 1 from load until the start-up block has run to its end. A run that ends in an exception
// leaves it set, so the next call starts the block again from its first step.
std::atomic<bool> gStartupPending{true};
// Serialises runs of the block: a thread that finds the flag set while another thread runs the
// block waits for that run, then sees the flag cleared (or, after an exception, runs it itself).
std::mutex gStartupMutex;

void publishVersions() {
    WStr text;
    text.printf(L"%d", kMajorVersion);
    TarvoSDK::Util::SetEnvironmentValue(L"ZEVR_TARVO_MAJOR_VERSION", text);
    text.printf(L"%d", kMinorVersion);
    TarvoSDK::Util::SetEnvironmentValue(L"ZEVR_TARVO_MINOR_VERSION", text);
}

// Applies the command line to `manager`; true when it turned token support on.
bool applyCommandLine(ConfigManager& manager) {
    const auto arguments = TarvoSDK::Util::CommandLineArguments();
    if (!arguments)
        return false;
    const TarvoSDK::startup::CommandLineRequest request =
        TarvoSDK::startup::ScanCommandLine(*arguments);
    if (request.iniFile)
        manager.setIniFile(request.iniFile->c_str());
    return request.tokenSupport;
}

// With token support on: the library's folder becomes the root variable and the root of the
// INI rules of the manager's file (the file chosen by the command line, if any).
void publishRoot(ConfigManager& manager) {
    TarvoSDK::Util::Path root(TarvoSDK::config::LibraryFile().c_str());
    root.RemoveLeaf();
    TarvoSDK::Util::SetEnvironmentValue(L"ZEVR_TARVO_ROOT", root.GetCStr());
    TarvoSDK::Util::IniRuleSetMapper::Instance().RegisterTarvoIniRules(
        std::wstring(manager.getIniFile()), std::wstring(root.GetCStr()),
        std::wstring(L"%ZEVR_TARVO_ROOT%"));
}

void runStartupBlock(ConfigManager& manager) {
    publishVersions();
    bool tokenSupport = applyCommandLine(manager);
    if (!tokenSupport) {
        tokenSupport = TarvoSDK::startup::TokenSupportValueIsOn(
            TarvoSDK::Util::GetEnvironmentValue(L"ZEVR_TARVO_ENVVAR_TOKEN_SUPPORT"));
    }
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(tokenSupport);
    if (tokenSupport)
        publishRoot(manager);
    ConfigManager::validateAndFixINIFile();
}

} // namespace

ConfigManager& getCfgMgr() {
    // The name copies live until the constructor has returned.
    static ConfigManager manager(UtilityInterface::GetCompanyName().data(),
                                 UtilityInterface::GetProductName().data(),
                                 kProcessManagerUserValue);
    if (gStartupPending.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(gStartupMutex);
        if (gStartupPending.load(std::memory_order_relaxed)) {
            runStartupBlock(manager);
            gStartupPending.store(false, std::memory_order_release);
        }
    }
    return manager;
}
