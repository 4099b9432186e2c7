// The default INI file of the process-wide manager: the manager's protected rules, which exist
// for classes derived from ConfigManager.
#pragma once

#include <string>

#include "tarvo/ConfigManager.h"
#include "tarvoutil/WStr.h"

namespace tarvo_ini {

// Never constructed; it only opens the protected static rules.
class DefaultLocation : public ConfigManager {
public:
    // The default INI folder, ending in a separator (in profile mode the platform creates it).
    static std::wstring Folder() {
        WStr folder;
        calculateINIFilePath(folder);
        return folder.data();
    }
    // The platform's product name followed by ".ini".
    static std::wstring FileName() { return getDefaultINIFilename().data(); }
    static std::wstring File() { return Folder() + FileName(); }
};

} // namespace tarvo_ini
