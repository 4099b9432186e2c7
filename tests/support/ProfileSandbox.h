// A per-user profile for tests of the start-up and the INI validation: profile mode on, a
// company name of its own (so that the Windows profile folders of different tests never meet),
// and, on POSIX, the XDG folders inside a temporary folder. The environment is set in this
// process, so child processes inherit it; everything is restored and removed on destruction.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/System.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {

class ProfileSandbox {
public:
    ProfileSandbox() : company_(uniqueCompany()) {
        const std::wstring data = (temp_.path() / "data").wstring();
        const std::wstring config = (temp_.path() / "config").wstring();
        const std::pair<const wchar_t*, const wchar_t*> settings[] = {
            {L"TARVOUTIL_PROFILE_DIRS", L"1"},
            {L"TARVOUTIL_ROAMING", nullptr},
            {L"TARVOUTIL_COMPANY", company_.c_str()},
            {L"TARVOUTIL_PRODUCT", nullptr},
            {L"TARVOUTIL_LANGUAGE", nullptr},
            {L"TARVOUTIL_PLUGIN_INI", nullptr},
            {L"XDG_DATA_HOME", data.c_str()},
            {L"XDG_CONFIG_HOME", config.c_str()},
            {L"ZEVR_TARVO_ENVVAR_TOKEN_SUPPORT", nullptr},
        };
        for (const auto& [name, value] : settings)
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }

    ~ProfileSandbox() {
        // The Windows shell folders are the user's own; only this sandbox's company goes.
        for (int csidl : {26, 28}) {
            const std::wstring shellFolder = TarvoSDK::os::Real().ShellFolderPath(csidl);
            if (shellFolder.empty())
                continue;
            std::error_code error;
            fs::remove_all(fs::path(shellFolder) / company_, error);
        }
    }

    ProfileSandbox(const ProfileSandbox&) = delete;
    ProfileSandbox& operator=(const ProfileSandbox&) = delete;

    const std::wstring& company() const { return company_; }
    const TempDir& temp() const { return temp_; }

    // The folder of the per-user INI files (local, or roaming), created when missing.
    fs::path profileDir(bool roaming = false) const {
        fs::path folder = fs::path(TarvoSDK::os::Real().ShellFolderPath(roaming ? 26 : 28)) /
                          company_ / L"Tarvo" / L"en-US";
        fs::create_directories(folder);
        return folder;
    }
    fs::path iniFile(bool roaming = false) const { return profileDir(roaming) / L"Tarvo.ini"; }
    fs::path pluginFile(bool roaming = false) const { return profileDir(roaming) / L"Plugin.ini"; }

private:
    static std::wstring uniqueCompany() {
        std::random_device device;
        return L"TarvoTest" + std::to_wstring(std::mt19937_64(device())());
    }

    TempDir temp_;
    std::wstring company_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace tarvo_test
