// The write convention call by call. This program defines the engine's write function itself:
// where the platform lets a program's definition take the place of a shared library's (ELF
// symbol interposition, as on Linux), every write that tarvoconfig makes comes here and is
// recorded with the state of the manager's cache flag at that moment. Where the library's calls
// are bound to tarvoutil directly (Windows DLL imports), nothing arrives and the tests skip;
// the behaviour on real files is covered by the string and section tests.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/ManagerTestEnv.h"

namespace {

struct WriteCall {
    std::optional<std::wstring> section;
    std::optional<std::wstring> key;
    std::optional<std::wstring> value;
    std::wstring file;
    bool cacheValid; // the observed manager's flag when the call arrived
};

std::vector<WriteCall> gCalls;
const ConfigManager* gObserved = nullptr;
int gWriteResult = 1;  // the result of a write that is no flush
int gFlushResult = 77; // a result no caller may pass on

std::optional<std::wstring> textOf(const wchar_t* text) {
    return text ? std::optional<std::wstring>(text) : std::nullopt;
}

} // namespace

// tarvoutil/Profile.h is not included: its declaration would import the function.
#pragma GCC visibility push(default)
namespace TarvoSDK {
namespace Util {
int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file) {
    gCalls.push_back(WriteCall{textOf(section), textOf(key), textOf(value), file ? file : L"",
                               gObserved && ConfigManagerTestAccess::cacheValid(*gObserved)});
    return section || key || value ? gWriteResult : gFlushResult;
}
} // namespace Util
} // namespace TarvoSDK
#pragma GCC visibility pop

namespace tarvo_test {
namespace {

using Text = std::optional<std::wstring>;

class WriteConventionTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        gCalls.clear();
        gWriteResult = 1;
        gObserved = &manager;
        manager.setIniFile(path(L"a.ini").c_str());
        manager.setSection(L"S");
        // Whether this program's write is the one the library calls.
        manager.putString(L"probe", L"1");
        if (gCalls.empty())
            GTEST_SKIP() << "the platform binds the library's engine calls directly";
        gCalls.clear();
    }
    void TearDown() override {
        gObserved = nullptr;
        ManagerTest::TearDown();
    }

    // A valid cache, so that each call shows whether the flag was cleared before it.
    void validCache() {
        ConfigManagerTestAccess::setCacheValid(manager, true);
        gCalls.clear();
    }

    // The two calls of the convention: the write as given (made with the flag already
    // cleared), then the flush of the same file.
    void expectConvention(const Text& section, const Text& key, const Text& value) {
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0].section, section);
        EXPECT_EQ(gCalls[0].key, key);
        EXPECT_EQ(gCalls[0].value, value);
        EXPECT_EQ(gCalls[0].file, path(L"a.ini"));
        EXPECT_FALSE(gCalls[0].cacheValid);
        EXPECT_EQ(gCalls[1].section, std::nullopt);
        EXPECT_EQ(gCalls[1].key, std::nullopt);
        EXPECT_EQ(gCalls[1].value, std::nullopt);
        EXPECT_EQ(gCalls[1].file, path(L"a.ini"));
        EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(manager));
    }

    ExposedManager manager{L"C", L"P", 0};
};

TEST_F(WriteConventionTest, PutsAndDeletes) {
    struct Row {
        const char* name;
        std::function<int(ConfigManager&)> run;
        Text section, key, value;
    };
    const Row rows[] = {
        {"putString", [](ConfigManager& m) { return m.putString(L"k", L"v"); }, L"S", L"k", L"v"},
        {"put", [](ConfigManager& m) { return m.put(L"k", L""); }, L"S", L"k", L""},
        {"putString null value", [](ConfigManager& m) { return m.putString(L"k", nullptr); }, L"S",
         L"k", std::nullopt},
        {"putString null key", [](ConfigManager& m) { return m.putString(nullptr, L"v"); }, L"S",
         std::nullopt, L"v"},
        {"deleteKey", [](ConfigManager& m) { return m.deleteKey(L"k"); }, L"S", L"k", std::nullopt},
        {"deleteSection", [](ConfigManager& m) { return m.deleteSection(L"T"); }, L"T",
         std::nullopt, std::nullopt},
    };
    for (int result : {1, 0}) { // 0: the engine refused the write, the flush is made anyway
        gWriteResult = result;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (result ? "" : ", refused"));
            validCache();
            EXPECT_EQ(row.run(manager), result);
            expectConvention(row.section, row.key, row.value);
        }
    }
}

TEST_F(WriteConventionTest, DeleteSectionWithoutNameIsAFlush) {
    validCache();
    EXPECT_EQ(manager.deleteSection(nullptr), gFlushResult);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_FALSE(gCalls[0].cacheValid);
    EXPECT_EQ(gCalls[0].section, std::nullopt);
}

TEST_F(WriteConventionTest, OperationsThatWriteNothing) {
    validCache();
    EXPECT_EQ(manager.deleteKey(nullptr), 0);
    manager.setSection(nullptr);
    EXPECT_EQ(manager.putString(L"k", L"v"), 0);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(manager));

    // After setSection(nullptr) a key delete still names the last section; before any section
    // was set, the empty name.
    EXPECT_EQ(manager.deleteKey(L"k"), 1);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].section, Text(L"S"));
    gCalls.clear();
    ConfigManager fresh(L"C", L"P", 0);
    EXPECT_EQ(fresh.deleteKey(L"k"), 1);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].section, Text(L""));
}

TEST_F(WriteConventionTest, FlushAlone) {
    validCache();
    manager.setSection(nullptr); // needs no section
    manager.flushIniFile();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].section, std::nullopt);
    EXPECT_EQ(gCalls[0].key, std::nullopt);
    EXPECT_EQ(gCalls[0].value, std::nullopt);
    EXPECT_EQ(gCalls[0].file, path(L"a.ini"));
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(manager)); // the flush leaves the cache
}

} // namespace
} // namespace tarvo_test
