// Token support in the INI engine: while it is on, values of files with registered rules are
// read with %NAME% tokens expanded and written with the root folder contracted to its token;
// off, or for other files, values pass exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tarvoutil/Expansion.h"
#include "tarvoutil/RegistryTesting.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;
using TarvoSDK::Util::EnvironmentExpansionSettings;
using TarvoSDK::Util::IniRuleSetMapper;

namespace {

class Tokens : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        TarvoSDK::Util::RegistryTesting::ClearIniRules();
        EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    }

    IniFile ini_;
    IniFile other_;
    const std::wstring root_ = ini_.dir().file(L"Install");
    const std::wstring sep_ = std::wstring(1, fs::path::preferred_separator);
    ScopedEnv variable_{L"TARVO_TOKEN_TEST", L"expanded"};
    ScopedEnv rootVariable_{L"TARVO_TOKEN_ROOT", root_.c_str()};
};

} // namespace

TEST_F(Tokens, OffOrWithoutRulesValuesPassExactly) {
    const std::string text = "[s]\nk=%TARVO_TOKEN_TEST%/x\n";
    ini_.Set(text);
    other_.Set(text);
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(ini_.path(), root_, L"%TARVO_TOKEN_ROOT%");
    EXPECT_EQ(Value(ini_.path(), L"s", L"k"), L"%TARVO_TOKEN_TEST%/x"); // switch off
    const std::wstring inRoot = root_ + sep_ + L"plugins";
    ASSERT_EQ(Put(ini_.path(), L"s", L"p", inRoot.c_str()), 1);
    EXPECT_EQ(Value(ini_.path(), L"s", L"p"), inRoot);

    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    EXPECT_EQ(Value(other_.path(), L"s", L"k"), L"%TARVO_TOKEN_TEST%/x"); // no rules
    ASSERT_EQ(Put(other_.path(), L"s", L"p", inRoot.c_str()), 1);
    EXPECT_EQ(other_.Bytes(), text + "p=" + Narrow(inRoot) + "\n");
}

TEST_F(Tokens, ReadsExpandSetVariablesInValues) {
    ini_.Set("[s]\nk=%TARVO_TOKEN_TEST%/x\nunset=%TARVO_TOKEN_UNSET%\n%TARVO_TOKEN_TEST%=1\n");
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(ini_.path(), root_, L"%TARVO_TOKEN_ROOT%");
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    EXPECT_EQ(Value(ini_.path(), L"s", L"k"), L"expanded/x");
    EXPECT_EQ(Value(ini_.path(), L"s", L"unset"), L"%TARVO_TOKEN_UNSET%");
    // Defaults and names are not values of the file.
    EXPECT_EQ(Value(ini_.path(), L"s", L"none", L"%TARVO_TOKEN_TEST%"), L"%TARVO_TOKEN_TEST%");
    EXPECT_EQ(Names(ini_.path(), L"s"), L"k|unset|%TARVO_TOKEN_TEST%|");
    // Both buffer kinds, and the cut to the buffer's size, apply to the expanded text.
    TarvoSDK::Array<wchar_t> buffer(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", buffer, ini_.c_str()), 10u);
    EXPECT_EQ(std::wstring(buffer.Data()), L"expanded/x");
    EXPECT_EQ(buffer.LengthUsed(), 11u);
    const FixedRead cut = ReadFixed(L"s", L"k", L"", 4, ini_.path());
    EXPECT_EQ(cut.count, 3u);
    EXPECT_EQ(cut.cells, std::wstring(L"exp\0", 4));
}

TEST_F(Tokens, WritesContractTheRootFolder) {
    ini_.Set("[s]\n");
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(ini_.path(), root_, L"%TARVO_TOKEN_ROOT%");
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    const std::wstring inRoot = root_ + sep_ + L"plugins";
    ASSERT_EQ(Put(ini_.path(), L"s", L"p", inRoot.c_str()), 1);
    ASSERT_EQ(Put(ini_.path(), L"s", L"exact", root_.c_str()), 1);
    const std::wstring outside = root_ + L"Other" + sep_ + L"x"; // not at a separator
    ASSERT_EQ(Put(ini_.path(), L"s", L"o", outside.c_str()), 1);
    EXPECT_EQ(ini_.Bytes(), "[s]\np=%TARVO_TOKEN_ROOT%" + Narrow(sep_) +
                                "plugins\nexact=%TARVO_TOKEN_ROOT%\no=" + Narrow(outside) + "\n");
    // Read back with the variable set, the value is the one written.
    EXPECT_EQ(Value(ini_.path(), L"s", L"p"), inRoot);
    // Writing it again changes nothing.
    const std::string before = ini_.Bytes();
    ASSERT_EQ(Put(ini_.path(), L"s", L"p", inRoot.c_str()), 1);
    EXPECT_EQ(ini_.Bytes(), before);
}

// An expanded value may be 32,767 characters long; a value whose expansion would be longer
// reads as it is stored, whole or cut to a fixed buffer alike.
TEST_F(Tokens, ExpansionPastTheLimitReadsAsStored) {
    const ScopedEnv longVariable(L"TARVO_TOKEN_LONG", std::wstring(300, L'y').c_str());
    std::string tokens;
    for (int i = 0; i < 109; ++i)
        tokens += "%TARVO_TOKEN_LONG%";
    const std::string fits = tokens + std::string(67, 'z'); // 109 * 300 + 67 = 32,767
    const std::string past = fits + "z";
    ini_.Set("[s]\nfits=" + fits + "\npast=" + past + "\n");
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(ini_.path(), root_, L"%TARVO_TOKEN_ROOT%");
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    const struct {
        const wchar_t* key;
        std::wstring read;
    } rows[] = {
        {L"fits", std::wstring(std::size_t{109} * 300, L'y') + std::wstring(67, L'z')},
        {L"past", Widen(past)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.key));
        TarvoSDK::Array<wchar_t> buffer(8);
        EXPECT_EQ(
            TarvoSDK::Util::GetPrivateProfileStringW(L"s", row.key, L"", buffer, ini_.c_str()),
            row.read.size());
        EXPECT_EQ(std::wstring(buffer.Data()), row.read);
        const FixedRead cut = ReadFixed(L"s", row.key, L"", 8, ini_.path());
        EXPECT_EQ(cut.count, 7u);
        EXPECT_EQ(cut.cells, row.read.substr(0, 7) + L'\0');
    }
}

// 15,000 tokens of a 64 KB variable in a 75 KB file once needed gigabytes for any read. Read in
// a child whose address space allows only 64 MB more than it has (where the platform can limit
// it), into a fixed buffer of 8 cells and into a character buffer: both answer the value as
// stored, and nothing escapes the engine.
TEST_F(Tokens, ManyTokensOfALongVariableReadInLittleMemory) {
    std::string stored;
    for (int i = 0; i < 15000; ++i)
        stored += "%TVB%";
    ini_.Set("[s]\nk=" + stored + "\n");
    // Windows keeps a variable to 32,767 characters.
    const std::wstring big(kWindows ? 32000 : 65536, L'x');
    const fs::path probe = SiblingProgram("ini_probe");
    for (const std::wstring& size : {std::wstring(L"8"), std::wstring(L"0")}) {
        SCOPED_TRACE(Narrow(size));
        const ChildResult child = RunChild(
            probe, {L"read-limited", L"64", ini_.path(), L"s", L"k", size}, {{L"TVB", big}});
        ASSERT_EQ(child.exitCode, 0) << child.err;
        std::string out = child.out;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end()); // Windows' text mode
        const std::string expected = size == L"8" ? stored.substr(0, 7) : stored;
        EXPECT_NE(
            out.find("result=" + std::to_string(expected.size()) + "\ntext=" + expected + "\n"),
            std::string::npos)
            << out.substr(0, 200);
    }
}
