// The table of the host's directory keys and its one-time adjustment to the host's modes.
#include "tarvo/DefaultDir.h"

#include "tarvoutil/Host.h"

namespace {

// The values that the adjustment moves between: roaming and local application data, and the
// id 2 that "ProjectFolder" takes outside profile mode.
constexpr int kCsidlAppData = 26;
constexpr int kCsidlLocalAppData = 28;
constexpr int kCsidlOutsideProfile = 2;
// Position of L"ProjectFolder" in the table below, counted from 0. The constructor writes to this
// row by number, so moving the row or inserting one before it means changing this constant too.
constexpr int kProjectFolderRow = 32;

// Key shared by the rows that name no directory. They keep their places so that the rows after
// them keep their index.
const wchar_t kDummy[] = L"Dummy";

} // namespace

// Bound for the index checks of the getters. It has to equal the extent 52 of the three arrays,
// which is written out separately at each of them.
const int DefaultDir::kDirIDSize = 52;

// The table, one row per directory key: ROW(INI key, default directory id, CSIDL id before the
// adjustment). The three exported arrays below are its columns, in the same order.
// clang-format off
#define TARVO_DEFAULT_DIR_ROWS(ROW) \
    ROW(L"Fonts",                        20283,  2) /*  0 */ \
    ROW(L"Scenes",                       20284, -1) /*  1 */ \
    ROW(L"Import",                       20285, -1) /*  2 */ \
    ROW(L"Export",                       20286, -1) /*  3 */ \
    ROW(L"Help",                         20287,  2) /*  4 */ \
    ROW(L"Expressions",                  20288, -1) /*  5 */ \
    ROW(L"Previews",                     20552, -1) /*  6 */ \
    ROW(L"Images",                       20601, -1) /*  7 */ \
    ROW(L"Sounds",                       20602, -1) /*  8 */ \
    ROW(L"PlugCFG",                      20603, 28) /*  9 */ \
    ROW(L"TarvoStart",                   20604, -1) /* 10 */ \
    ROW(L"VideoPost",                    20605, -1) /* 11 */ \
    ROW(L"Pellix Drivers",               20790,  2) /* 12 */ \
    ROW(L"AutoBackup",                   20804, -1) /* 13 */ \
    ROW(L"Materials",                    20895, -1) /* 14 */ \
    ROW(L"Scripts",                      20985,  2) /* 15 */ \
    ROW(L"Startup Scripts",              20986,  2) /* 16 */ \
    ROW(L"Defaults",                     21154,  2) /* 17 */ \
    ROW(L"RenderPresets",                23174, -1) /* 18 */ \
    ROW(kDummy,                          20147,  0) /* 19 */ \
    ROW(kDummy,                          20147,  0) /* 20 */ \
    ROW(L"RenderOutput",                 20145, -1) /* 21 */ \
    ROW(L"Animations",                   21073, -1) /* 22 */ \
    ROW(L"Archives",                     21077, -1) /* 23 */ \
    ROW(L"Photometric",                  21079, -1) /* 24 */ \
    ROW(L"RenderAssets",                 21081, -1) /* 25 */ \
    ROW(L"Additional Scripts",           21083, 26) /* 26 */ \
    ROW(L"Additional Macros",            21085, 26) /* 27 */ \
    ROW(L"Additional Startup Scripts",   21091, 26) /* 28 */ \
    ROW(L"Temp",                         21088, 26) /* 29 */ \
    ROW(L"Additional Icons",             21092, 26) /* 30 */ \
    ROW(L"TarvoData",                    0,     26) /* 31 */ \
    ROW(L"ProjectFolder",                0,      5) /* 32 */ \
    ROW(L"Downloads",                    21047, -1) /* 33 */ \
    ROW(L"BitmapProxies",                21128, -1) /* 34 */ \
    ROW(L"Assemblies",                   20370,  2) /* 35 */ \
    ROW(L"Page File",                    21088, 26) /* 36 */ \
    ROW(L"Hardware Shaders Cache",       20603, 26) /* 37 */ \
    ROW(L"PlugCFG_ln",                   21311, 28) /* 38 */ \
    ROW(kDummy,                          20147,  0) /* 39 */ \
    ROW(kDummy,                          20147,  0) /* 40 */ \
    ROW(kDummy,                          20147,  0) /* 41 */ \
    ROW(kDummy,                          20147,  0) /* 42 */ \
    ROW(L"Additional Startup Templates", 21138,  5) /* 43 */ \
    ROW(L"System Image",                 20601,  2) /* 44 */ \
    ROW(L"System Photometric",           21079,  2) /* 45 */ \
    ROW(L"System Sound",                 20602,  2) /* 46 */ \
    ROW(L"Fluid Simulations",            21082, -1) /* 47 */ \
    ROW(L"User Settings",                20621, 40) /* 48 */ \
    ROW(L"User Tools",                   24122, 40) /* 49 */ \
    ROW(kDummy,                          20147,  0) /* 50 */ \
    ROW(kDummy,                          20147,  0) /* 51 */
// clang-format on

#define TARVO_KEY_OF(key, dir, csidl) key,
// Each of these macros keeps one column of a row and adds a comma. Row 0 becomes L"Fonts" in the
// first array, 20283 in the second and 2 in the third.
#define TARVO_DIR_OF(key, dir, csidl) dir,
#define TARVO_CSIDL_OF(key, dir, csidl) csidl,

// All three arrays expand the same list, so one index means the same row in each. The extent is
// fixed: a 53rd row would not compile, while a missing one would leave a null key at the end, so
// the list must keep exactly 52 rows.
const wchar_t* DefaultDir::dirID[52] = {TARVO_DEFAULT_DIR_ROWS(TARVO_KEY_OF)};
int DefaultDir::defDir[52] = {TARVO_DEFAULT_DIR_ROWS(TARVO_DIR_OF)};
// Holds the ids from the table until a DefaultDir is constructed; the constructor then changes
// some of them in place.
int DefaultDir::defCSID[52] = {TARVO_DEFAULT_DIR_ROWS(TARVO_CSIDL_OF)};

#undef TARVO_CSIDL_OF
#undef TARVO_DIR_OF
#undef TARVO_KEY_OF
#undef TARVO_DEFAULT_DIR_ROWS

// Adjusts the static `defCSID`, not data of its own, so the effect is seen by every instance and
// by code that reads the array directly. Constructing again does no harm to rows already moved
// from 26 to 28, as the loop looks only for 26.
DefaultDir::DefaultDir() {
    static_assert(sizeof(dirID) / sizeof(dirID[0]) == 52 && sizeof(defDir) / sizeof(int) == 52 &&
                      sizeof(defCSID) / sizeof(int) == 52,
                  "every table has 52 rows");
    // All three questions are asked, in this order, whatever the answers.
    const bool roaming = IsUsingRoamingProfiles();
    const bool profileDirectories = IsUsingProfileDirectories();
    const bool lowIntegrity = TarvoSDK::Util::IsTarvoRunningInLowIntegrityMode();

    // Without roaming profiles every 26 becomes 28: L"Temp" in row 29 moves, while L"PlugCFG" in
    // row 9 has 28 from the start. With roaming profiles the table stays as written. Nothing turns
    // a 28 back into 26.
    if (!roaming) {
        for (int& csidl : defCSID) {
            if (csidl == kCsidlAppData)
                csidl = kCsidlLocalAppData;
        }
    }
    // Row 32 starts as 5, so the loop above does not touch it, and it keeps 5 when neither of
    // these two conditions holds.
    if (!profileDirectories)
        defCSID[kProjectFolderRow] = kCsidlOutsideProfile;
    // Comes last so that it wins: without profile directories and at low integrity, row 32 goes
    // from 5 to 2 and ends as 28.
    if (lowIntegrity)
        defCSID[kProjectFolderRow] = kCsidlLocalAppData;
}

// Copying asks the host nothing and adjusts nothing; the static tables are shared by all
// instances.
DefaultDir::DefaultDir(const DefaultDir&) = default;

DefaultDir& DefaultDir::operator=(const DefaultDir&) = default;

DefaultDir::~DefaultDir() = default;

// The instance is built on the first call, and the language makes that happen once even when
// threads race for it. Code that reads `defCSID` directly before any DefaultDir exists sees the
// unadjusted ids.
const DefaultDir& DefaultDir::Instance() {
    static const DefaultDir instance;
    return instance;
}

// Counts the L"Dummy" rows too, so a loop up to this number meets them.
int DefaultDir::GetNumDirs() const {
    return kDirIDSize;
}

// The casts fold both bounds into one comparison: -1 becomes a huge unsigned number and fails just
// as 52 does. Such an index gives null, while a placeholder row gives L"Dummy".
const wchar_t* DefaultDir::GetDirIniKey(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? dirID[index]
                                                                            : nullptr;
}

// 0 is not proof of a bad index, since rows 31 and 32 hold 0 themselves.
int DefaultDir::GetDefaultDirID(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? defDir[index] : 0;
}

// Gives the adjusted id, because calling it takes an instance and constructing one has run the
// adjustment. Ids of -1, as in row 1, are returned as they stand; 0 comes from a bad index and
// from the L"Dummy" rows alike.
int DefaultDir::GetDefaultCSID(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDirIDSize) ? defCSID[index] : 0;
}
