// The table of the host's directory keys and its one-time adjustment to the host's modes.
#include "tarvo/DefaultDir.h"

#include "tarvoutil/Host.h"

namespace {

// The values that the adjustment moves between: roaming and local application data, and the
// id 2 that "ProjectFolder" takes outside profile mode.
constexpr int kCsidlAppData = 26;
constexpr int kCsidlLocalAppData = 28;
constexpr int kCsidlOutsideProfile = 2;
constexpr int kProjectFolderRow = 32;

const wchar_t kDummy[] = L"Dummy";

} // namespace

const int DefaultDir::kDirIDSize = 52;

const wchar_t* DefaultDir::dirID[52] = {
    L"Fonts",
    L"Scenes",
    L"Import",
    L"Export",
    L"Help",
    L"Expressions",
    L"Previews",
    L"Images",
    L"Sounds",
    L"PlugCFG",
    L"TarvoStart",
    L"VideoPost",
    L"Pellix Drivers",
    L"AutoBackup",
    L"Materials",
    L"Scripts",
    L"Startup Scripts",
    L"Defaults",
    L"RenderPresets",
    kDummy,
    kDummy,
    L"RenderOutput",
    L"Animations",
    L"Archives",
    L"Photometric",
    L"RenderAssets",
    L"Additional Scripts",
    L"Additional Macros",
    L"Additional Startup Scripts",
    L"Temp",
    L"Additional Icons",
    L"TarvoData",
    L"ProjectFolder",
    L"Downloads",
    L"BitmapProxies",
    L"Assemblies",
    L"Page File",
    L"Hardware Shaders Cache",
    L"PlugCFG_ln",
    kDummy,
    kDummy,
    kDummy,
    kDummy,
    L"Additional Startup Templates",
    L"System Image",
    L"System Photometric",
    L"System Sound",
    L"Fluid Simulations",
    L"User Settings",
    L"User Tools",
    kDummy,
    kDummy,
};

int DefaultDir::defDir[52] = {
    20283, 20284, 20285, 20286, 20287, 20288, 20552, 20601, 20602, 20603, // 0-9
    20604, 20605, 20790, 20804, 20895, 20985, 20986, 21154, 23174, 20147, // 10-19
    20147, 20145, 21073, 21077, 21079, 21081, 21083, 21085, 21091, 21088, // 20-29
    21092, 0,     0,     21047, 21128, 20370, 21088, 20603, 21311, 20147, // 30-39
    20147, 20147, 20147, 21138, 20601, 21079, 20602, 21082, 20621, 24122, // 40-49
    20147, 20147,                                                         // 50-51
};

int DefaultDir::defCSID[52] = {
    2,  -1, -1, -1, 2,  -1, -1, -1, -1, 28, // 0-9
    -1, -1, 2,  -1, -1, 2,  2,  2,  -1, 0,  // 10-19
    0,  -1, -1, -1, -1, -1, 26, 26, 26, 26, // 20-29
    26, 26, 5,  -1, -1, 2,  26, 26, 28, 0,  // 30-39
    0,  0,  0,  5,  2,  2,  2,  -1, 40, 40, // 40-49
    0,  0,                                  // 50-51
};

DefaultDir::DefaultDir() {
    static_assert(sizeof(dirID) / sizeof(dirID[0]) == 52 && sizeof(defDir) / sizeof(int) == 52 &&
                      sizeof(defCSID) / sizeof(int) == 52,
                  "every table has 52 rows");
    // All three questions are asked, in this order, whatever the answers.
    const bool roaming = IsUsingRoamingProfiles();
    const bool profileDirectories = IsUsingProfileDirectories();
    const bool lowIntegrity = TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode();

    if (!roaming) {
        for (int& csidl : defCSID) {
            if (csidl == kCsidlAppData)
                csidl = kCsidlLocalAppData;
        }
    }
    if (!profileDirectories)
        defCSID[kProjectFolderRow] = kCsidlOutsideProfile;
    if (lowIntegrity)
        defCSID[kProjectFolderRow] = kCsidlLocalAppData;
}

DefaultDir::DefaultDir(const DefaultDir&) = default;

DefaultDir& DefaultDir::operator=(const DefaultDir&) = default;

DefaultDir::~DefaultDir() = default;

const DefaultDir& DefaultDir::Instance() {
    static const DefaultDir instance;
    return instance;
}

int DefaultDir::GetNumDirs() const { return kDirIDSize; }

const wchar_t* DefaultDir::GetDirIniKey(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? dirID[index]
                                                                              : nullptr;
}

int DefaultDir::GetDefaultDirID(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? defDir[index] : 0;
}

int DefaultDir::GetDefaultCSID(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? defCSID[index] : 0;
}
