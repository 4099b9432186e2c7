// ConfigManager as an object: the default INI directory in and outside profile mode, the INI
// file names, the current section, copies and assignment (also when the cache cannot be
// copied), and that none of this touches the file system.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "rules/IniNameRules.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/HostTesting.h"
#include "tarvoutil/MemoryTesting.h"
#include "tests/ManagerTestEnv.h"

namespace tarvo_test {
namespace {

namespace seam = TarvoSDK::Util::MemoryTesting;
using TarvoSDK::config::NativePathStyle;
using TarvoSDK::config::PathStyle;

std::wstring sep() {
    return std::wstring(1, TarvoSDK::config::SeparatorOf(NativePathStyle()));
}

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring directory() {
    WStr out;
    ExposedManager::calculateINIFilePath(out);
    return out.data();
}

class ConfigManagerTest : public ManagerTest {};

TEST_F(ConfigManagerTest, DefaultDirectoryIsTheLibrarysFolderAndLanguage) {
    ScopedEnv lang(L"TARVOUTIL_LANGUAGE", L"L");
    const std::wstring dir = directory();
    const std::wstring tail = sep() + L"L" + sep();
    ASSERT_GT(dir.size(), tail.size());
    ASSERT_EQ(dir.substr(dir.size() - tail.size()), tail) << Narrow(dir);

    // The folder is the one that holds tarvoconfig's file, not the test program's.
    const fs::path folder(dir.substr(0, dir.size() - tail.size() + 1));
    EXPECT_TRUE(folder.is_absolute()) << folder;
    bool holdsLibrary = false;
    for (const auto& entry : fs::directory_iterator(folder))
        holdsLibrary = holdsLibrary ||
                       entry.path().filename().string().find("tarvoconfig") != std::string::npos;
    EXPECT_TRUE(holdsLibrary) << folder;

    ExposedManager m(L"C", L"P", 0);
    EXPECT_EQ(std::wstring(m.getIniFile()), dir + L"P.ini");
    EXPECT_EQ(std::wstring(m.loadDefaultINIFilePath().data()), dir);

    // Nothing is remembered: another language gives another folder at the next call.
    ScopedEnv other(L"TARVOUTIL_LANGUAGE", L"M");
    EXPECT_EQ(directory(), dir.substr(0, dir.size() - 2) + L"M" + sep());
}

TEST_F(ConfigManagerTest, DefaultDirectoryInProfileMode) {
    ScopedEnv profile(L"TARVOUTIL_PROFILE_DIRS", L"1");
    ScopedEnv company(L"TARVOUTIL_COMPANY", L"TarvoManagerTestCompany");
    ScopedEnv product(L"TARVOUTIL_PRODUCT", L"TarvoManagerTestProduct");
    ScopedEnv lang(L"TARVOUTIL_LANGUAGE", L"L");

    struct Mode {
        const wchar_t* roaming;
        int csidl;
        const wchar_t* posixBase; // where POSIX keeps that shell folder in this test
    };
    std::wstring seen[2];
    int i = 0;
    for (const Mode& mode : {Mode{L"1", 26, L"config"}, Mode{L"0", 28, L"data"}}) {
        ScopedEnv roamingMode(L"TARVOUTIL_ROAMING", mode.roaming);
        WStr expected;
        TryCSIDLDir(mode.csidl, L"", expected);
        const std::wstring dir = directory();
        EXPECT_EQ(dir, std::wstring(expected.data())) << "roaming " << Narrow(mode.roaming);
        // The per-user folder already names the language: no second language folder.
        const std::wstring tail = sep() + L"TarvoManagerTestProduct" + sep() + L"L" + sep();
        ASSERT_GT(dir.size(), tail.size());
        EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail) << Narrow(dir);
        if (NativePathStyle() == PathStyle::Posix) {
            EXPECT_TRUE(startsWith(dir, path(mode.posixBase))) << Narrow(dir);
        }

        ExposedManager m(nullptr, nullptr, 0);
        EXPECT_EQ(std::wstring(m.getIniFile()), dir + L"TarvoManagerTestProduct.ini");
        seen[i++] = dir;

        // The per-user folder was created in the user's profile: remove the test company's.
        const std::wstring companyFolder = sep() + L"TarvoManagerTestCompany" + sep();
        const std::size_t at = dir.find(companyFolder);
        if (at != std::wstring::npos) {
            std::error_code ignored;
            fs::remove_all(fs::path(dir.substr(0, at + companyFolder.size() - 1)), ignored);
        }
    }
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(ConfigManagerTest, NamesOfTheManagerAndItsFile) {
    ScopedEnv company(L"TARVOUTIL_COMPANY", L"EnvCompany");
    ScopedEnv product(L"TARVOUTIL_PRODUCT", L"EnvProduct");
    const std::wstring dir = directory();

    const ExposedManager platformNames(nullptr, nullptr, 256);
    EXPECT_STREQ(ConfigManagerTestAccess::company(platformNames).data(), L"EnvCompany");
    EXPECT_STREQ(ConfigManagerTestAccess::product(platformNames).data(), L"EnvProduct");
    EXPECT_EQ(ConfigManagerTestAccess::userValue(platformNames), 256u);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(platformNames));

    struct Row {
        const wchar_t* product;
        std::wstring file;
    };
    const Row rows[] = {
        {nullptr, dir + L"EnvProduct.ini"},
        {L"P", dir + L"P.ini"},
        {L"P.ini", dir + L"P.ini.ini"}, // composed as it stands
        {L"", dir + L".ini"},
    };
    for (const Row& row : rows) {
        ExposedManager m(L"C", row.product, 0);
        EXPECT_EQ(std::wstring(m.getIniFile()), row.file);
        // The default file name is the platform's product, whatever the manager's is.
        EXPECT_STREQ(m.getDefaultINIFilename().data(), L"EnvProduct.ini");
    }
    const ExposedManager emptyCompany(L"", L"P", 0); // empty is not null
    EXPECT_STREQ(ConfigManagerTestAccess::company(emptyCompany).data(), L"");
}

// The mode decides both the directory and whether the installation is recorded: the
// constructor asks for it once, as it asks for the directory's other parts.
TEST_F(ConfigManagerTest, ConstructionAsksForTheProfileModeOnce) {
    ScopedEnv profile(L"TARVOUTIL_PROFILE_DIRS", L"0");
    const auto before = TarvoSDK::Util::HostTesting::GetModeQueryCounts();
    const ExposedManager m(L"C", L"P", 0);
    const auto after = TarvoSDK::Util::HostTesting::GetModeQueryCounts();
    EXPECT_EQ(after.profileDirectories - before.profileDirectories, 1u);
}

TEST_F(ConfigManagerTest, SetIniFileNames) {
    const std::wstring dir = directory();
    const bool windows = NativePathStyle() == PathStyle::Windows;
    const std::wstring absolute = path(L"abs");
    struct Row {
        std::wstring name;
        std::wstring file;
    };
    const Row rows[] = {
        {absolute + L".ini", absolute + L".ini"},
        {absolute, absolute + L".ini"},
        {absolute + L".INI", absolute + L".INI"},
        {L"a.INI", dir + L"a.INI"},
        {L"a.ini.bak", dir + L"a.ini.bak.ini"},
        {L"sub/a.ini", dir + L"sub/a.ini"},
        {L"", dir + L".ini"},
        {L"ab", dir + L"ab.ini"},
        {L"D:", windows ? L"D:.ini" : dir + L"D:.ini"},
        {L"C:\\x\\a.ini", windows ? L"C:\\x\\a.ini" : dir + L"C:\\x\\a.ini"},
        {L"\\name", windows ? L"\\name.ini" : dir + L"\\name.ini"},
        {L"/x/a.ini", windows ? dir + L"/x/a.ini" : L"/x/a.ini"},
    };
    ConfigManager m(L"C", L"P", 0);
    for (const Row& row : rows) {
        EXPECT_EQ(m.setIniFile(row.name.c_str()), 1);
        EXPECT_EQ(std::wstring(m.getIniFile()), row.file) << Narrow(row.name);
    }

    const std::wstring before = m.getIniFile();
    EXPECT_EQ(m.setIniFile(nullptr), 0);
    EXPECT_EQ(std::wstring(m.getIniFile()), before);

    // A relative name is resolved against the directory as it is at the moment of the call.
    ScopedEnv lang(L"TARVOUTIL_LANGUAGE", L"M");
    m.setIniFile(L"ab");
    EXPECT_EQ(std::wstring(m.getIniFile()), directory() + L"ab.ini");
    EXPECT_NE(directory(), dir);
}

// A derived class may name the file exactly: no directory before it, no ".ini" after it.
TEST_F(ConfigManagerTest, ExactFilePathForDerivedClasses) {
    ExposedManager m(L"C", L"P", 0);
    m.setSection(L"Kept");
    m.sectionExists(L"Kept");
    ASSERT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    for (const wchar_t* name : {L"app.conf", L"relative", L"", L"a.INI"}) {
        EXPECT_EQ(m.setIniFilePath(name), 1);
        EXPECT_STREQ(m.getIniFile(), name);
        EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
    }
    EXPECT_EQ(m.setIniFilePath(nullptr), 0);
    EXPECT_STREQ(m.getIniFile(), L"a.INI");
    EXPECT_STREQ(m.getSectionName(), L"Kept");

    m.setIniFilePath(path(L"app.conf").c_str());
    ASSERT_EQ(m.putString(L"K", L"V"), 1);
    EXPECT_TRUE(exists(L"app.conf"));
    EXPECT_FALSE(exists(L"app.conf.ini"));
    WStr value;
    EXPECT_EQ(m.getString(L"K", value), 1);
    EXPECT_STREQ(value.data(), L"V");
}

TEST_F(ConfigManagerTest, CurrentSection) {
    ConfigManager m(L"C", L"P", 0);
    EXPECT_EQ(m.getSectionName(), nullptr);
    m.setSection(L"S");
    EXPECT_STREQ(m.getSectionName(), L"S");
    m.setSection(nullptr);
    EXPECT_EQ(m.getSectionName(), nullptr);
    m.setSection(L"T");
    EXPECT_STREQ(m.getSectionName(), L"T");
    m.setSection(L""); // a valid name
    ASSERT_NE(m.getSectionName(), nullptr);
    EXPECT_STREQ(m.getSectionName(), L"");

    // The section carries over to another file.
    m.setSection(L"Kept");
    EXPECT_EQ(m.setIniFile(path(L"other.ini").c_str()), 1);
    EXPECT_STREQ(m.getSectionName(), L"Kept");
    m.setSection(nullptr);
    m.setIniFile(path(L"third.ini").c_str());
    EXPECT_EQ(m.getSectionName(), nullptr);
}

TEST_F(ConfigManagerTest, CopiesAndAssignment) {
    ExposedManager source(L"Co", L"Prod", 7);
    source.setIniFile(path(L"a.ini").c_str());
    source.setSection(L"S");
    source.sectionExists(L"S"); // fills the cache: valid
    ASSERT_TRUE(ConfigManagerTestAccess::cacheValid(source));

    auto expectSame = [&source](const ConfigManager& copy) {
        EXPECT_STREQ(ConfigManagerTestAccess::company(copy).data(), L"Co");
        EXPECT_STREQ(ConfigManagerTestAccess::product(copy).data(), L"Prod");
        EXPECT_EQ(ConfigManagerTestAccess::userValue(copy), 7u);
        EXPECT_STREQ(const_cast<ConfigManager&>(copy).getIniFile(), source.getIniFile());
        EXPECT_STREQ(const_cast<ConfigManager&>(copy).getSectionName(), L"S");
        EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(copy));
        const auto& cache = ConfigManagerTestAccess::cache(copy);
        const auto& original = ConfigManagerTestAccess::cache(source);
        EXPECT_EQ(cache.LengthUsed(), original.LengthUsed());
        EXPECT_EQ(cache.LengthReserved(), original.LengthUsed()); // exactly the used length
        EXPECT_NE(cache.Data(), original.Data());
        EXPECT_EQ(ConfigManagerTestAccess::cacheLength(copy),
                  ConfigManagerTestAccess::cacheLength(source));
    };
    ConfigManager copy(source);
    expectSame(copy);

    ConfigManager assigned(L"X", L"Y", 1);
    assigned.setSection(L"Other");
    ConfigManager& result = (assigned = source);
    EXPECT_EQ(&result, &assigned);
    expectSame(assigned);

    // Copies are independent afterwards.
    copy.setSection(nullptr);
    copy.setIniFile(path(L"b.ini").c_str());
    EXPECT_STREQ(source.getSectionName(), L"S");
    EXPECT_EQ(std::wstring(source.getIniFile()), path(L"a.ini"));
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(source));

    // An invalid cache is copied as invalid.
    source.setIniFile(path(L"c.ini").c_str());
    const ConfigManager invalidCopy(source);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(invalidCopy));

    const auto& same = assigned; // through a reference, which the compiler does not flag
    assigned = same;             // self-assignment keeps everything
    EXPECT_STREQ(assigned.getSectionName(), L"S");
}

// The copy of the section-name cache cannot get storage: the out-of-memory hook is told, and
// the copy's empty cache is not taken for the list.
TEST_F(ConfigManagerTest, CopyWhenTheCacheGetsNoStorage) {
    ConfigManager source(L"Co", L"Prod", 0);
    source.setIniFile(path(L"a.ini").c_str());
    source.setSection(L"S");
    source.sectionExists(L"S");
    ASSERT_TRUE(ConfigManagerTestAccess::cacheValid(source));
    ASSERT_NE(ConfigManagerTestAccess::cache(source).Data(), nullptr);

    // The cache is the last member that a copy allocates for.
    const auto before = seam::AllocationCount();
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is counted
    { const ConfigManager probe(source); }
    const auto perCopy = seam::AllocationCount() - before;
    ASSERT_GE(perCopy, 1u);

    seam::SetOutOfMemoryReturns(true);
    seam::FailAllocations(perCopy - 1);
    const ConfigManager copy(source);
    EXPECT_EQ(seam::OutOfMemoryReports(), 1u);
    const auto& cache = ConfigManagerTestAccess::cache(copy);
    EXPECT_EQ(cache.Data(), nullptr);
    EXPECT_EQ(cache.LengthUsed(), 0u);
    EXPECT_EQ(cache.LengthReserved(), 0u);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(copy));
    EXPECT_STREQ(const_cast<ConfigManager&>(copy).getSectionName(), L"S");

    // Assignment into a manager without cache storage needs a block for the cache, again the
    // last allocation of the operation.
    ConfigManager measured(L"X", L"Y", 0);
    ConfigManager target(L"X", L"Y", 0);
    const auto beforeAssignment = seam::AllocationCount();
    measured = source;
    const auto perAssignment = seam::AllocationCount() - beforeAssignment;
    ASSERT_GE(perAssignment, 1u);
    seam::FailAllocations(perAssignment - 1);
    target = source;
    EXPECT_EQ(seam::OutOfMemoryReports(), 2u);
    EXPECT_EQ(ConfigManagerTestAccess::cache(target).Data(), nullptr);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(target));

    // Without storage the copy reads the list again when asked, and keeps it.
    seam::Reset();
    ConfigManager reader(copy);
    reader.sectionExists(L"S");
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(reader));
    EXPECT_NE(ConfigManagerTestAccess::cache(reader).Data(), nullptr);

    // With the hook throwing (its normal behaviour), the copy fails as a whole.
    seam::FailAllocations(perCopy - 1);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what fails
    EXPECT_THROW(ConfigManager thrown(source), std::bad_alloc);
}

TEST_F(ConfigManagerTest, ChoosingFileAndSectionTouchesNoFile) {
    {
        ConfigManager m(L"C", L"P", 0);
        m.setIniFile(path(L"a.ini").c_str());
        m.setSection(L"S");
        m.setIniFile(path(L"sub/b").c_str());
        ConfigManager copy(m);
        copy = m;
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

} // namespace
} // namespace tarvo_test
