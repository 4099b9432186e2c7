// The manager of --file: exactly the path given, through the rule that the library offers to
// classes derived from ConfigManager.
#pragma once

#include <string>

#include "tarvo/ConfigManager.h"

namespace tarvo_ini {

// A manager of its own whose INI file is exactly `path`: no directory is put before it and no
// ".ini" after it, unlike setIniFile.
class ManagerOnPath : public ConfigManager {
public:
    explicit ManagerOnPath(const std::wstring& path) : ConfigManager(nullptr, nullptr, 0) {
        setIniFilePath(path.c_str());
    }
};

} // namespace tarvo_ini
