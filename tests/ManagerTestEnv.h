// Shared set-up of the ConfigManager tests: a temporary folder, host settings that keep every
// default folder inside it, access to the manager's cache, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarvo/ConfigManager.h"
#include "tarvo/ConfigManagerTestAccess.h"
#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tests/support/TestSupport.h"

// The protected members, for the tests as for any derived class.
class ExposedManager : public ConfigManager {
public:
    using ConfigManager::calculateINIFilePath;
    using ConfigManager::ConfigManager;
    using ConfigManager::flushIniFile;
    using ConfigManager::getDefaultINIFilename;
    using ConfigManager::getString;
    using ConfigManager::loadDefaultINIFilePath;
    using ConfigManager::setIniFilePath;
};

namespace tarvo_test {

class ManagerTest : public testing::Test {
protected:
    void SetUp() override { TarvoSDK::Util::MemoryTesting::Reset(); }
    void TearDown() override { TarvoSDK::Util::MemoryTesting::Reset(); }

    // Full path of a file in the temporary folder.
    std::wstring path(std::wstring_view name) const { return temp.file(name); }
    void write(std::wstring_view name, std::string_view bytes) const {
        WriteBytes(temp.path() / fs::path(std::wstring(name)), bytes);
    }
    std::string bytesOf(std::wstring_view name) const {
        return ReadBytes(temp.path() / fs::path(std::wstring(name)));
    }
    bool exists(std::wstring_view name) const {
        return fs::exists(temp.path() / fs::path(std::wstring(name)));
    }

    // A manager on a file of the temporary folder, with `section` current when given.
    ExposedManager managerOn(std::wstring_view name, const wchar_t* section = nullptr) const {
        ExposedManager m(L"TestCompany", L"TestProduct", 0);
        m.setIniFile(path(name).c_str());
        if (section)
            m.setSection(section);
        return m;
    }

    static std::vector<std::wstring> namesOf(const TarvoSDK::Array<WStr>& names) {
        std::vector<std::wstring> result;
        for (TarvoSDK::ArrayLength i = 0; i < names.LengthUsed(); ++i)
            result.emplace_back(names[i].data());
        return result;
    }

    TempDir temp;
    // Outside profile mode by default, so that no test writes into the user's folders; the
    // per-user shell folders of POSIX point into the temporary folder all the same.
    ScopedEnv profileDirs{L"TARVOUTIL_PROFILE_DIRS", L"0"};
    ScopedEnv roaming{L"TARVOUTIL_ROAMING", nullptr};
    ScopedEnv language{L"TARVOUTIL_LANGUAGE", L"en-US"};
    ScopedEnv home{L"HOME", temp.file(L"home").c_str()};
    ScopedEnv configHome{L"XDG_CONFIG_HOME", temp.file(L"config").c_str()};
    ScopedEnv dataHome{L"XDG_DATA_HOME", temp.file(L"data").c_str()};
};

} // namespace tarvo_test
