// Token support: %NAME% expansion, root-folder contraction, and when the engine applies them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tarvoutil/Expansion.h"
#include "tarvoutil/RegistryTesting.h"
#include "tests/support/TestSupport.h"
#include "util/TokenRules.h"

namespace {

using namespace TarvoSDK::Util;
using tarvo_test::kWindows;

// Returns nullopt for an unknown name and an empty string for EMPTY. The tests rely on the
// difference: %EMPTY%end becomes "end", while %UNSET% stays in the text. Names are matched
// exactly, so "root" is not found.
std::optional<std::wstring> fromTable(const std::wstring& name) {
    static const std::map<std::wstring, std::wstring> vars = {
        {L"ROOT", L"C:\\Tarvo"},
        {L"EMPTY", L""},
        {L"PCT", L"%ROOT%"},
        {L"A", L"1"},
    };
    const auto found = vars.find(name);
    if (found == vars.end())
        return std::nullopt;
    return found->second;
}

// ExpandTokens edits the string it is given and returns whether it replaced anything, so each row
// fixes both the text and the flag.
TEST(ExpandTokens, Table) {
    const struct {
        const wchar_t* input;
        const wchar_t* expected;
        bool changed;
    } cases[] = {
        {L"", L"", false},
        {L"plain text", L"plain text", false},
        {L"%ROOT%", L"C:\\Tarvo", true},
        {L"%ROOT%\\Plugins", L"C:\\Tarvo\\Plugins", true},
        {L"x%A%y%A%z", L"x1y1z", true},
        {L"%A%%A%", L"11", true},
        {L"%EMPTY%end", L"end", true},
        {L"%UNSET%", L"%UNSET%", false},
        {L"%UNSET%A%", L"%UNSET1", true}, // the unset name's closing % opens the next token
        {L"100%", L"100%", false},        // a lone %
        {L"%", L"%", false},
        {L"%%", L"%%", false},
        {L"%%A%", L"%1", true},
        {L"50% of %A%", L"50% of 1", true}, // "% of " names no variable; its end opens %A%
        {L"%PCT%", L"%ROOT%", true},        // no second round over inserted text
        {L"%root%", L"%root%", false},      // names as the lookup knows them
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, because the call changes its argument in place.
        std::wstring value = c.input;
        EXPECT_EQ(tokens::ExpandTokens(value, fromTable), c.changed) << tarvo_test::Narrow(c.input);
        EXPECT_EQ(value, c.expected) << tarvo_test::Narrow(c.input);
    }
}

// The limit applies to the length of the whole expanded text, and keep then cuts what is handed
// back. In the x%ROOT%/y row the full result has 1 + 8 + 2 = 11 characters, which just meets the
// limit of 11, and keep 4 leaves "xC:\". When the limit is passed, as with abc%A% (3 + 1 > 3), the
// value stays as it was and the result is false.
TEST(ExpandTokens, BoundedByLimitAndKeep) {
    constexpr std::size_t kAll = std::wstring::npos;
    const struct {
        const wchar_t* input;
        std::size_t limit;
        std::size_t keep;
        const wchar_t* expected;
        bool changed;
    } cases[] = {
        {L"%A%%A%%A%", 3, kAll, L"111", true},
        {L"%A%%A%%A%", 2, kAll, L"%A%%A%%A%", false}, // the whole text would be longer
        {L"%A%%A%%A%", 3, 2, L"11", true},            // only what is kept
        {L"x%ROOT%/y", 11, 4, L"xC:\\", true},
        {L"abc%A%", 3, kAll, L"abc%A%", false},
        {L"%EMPTY%%EMPTY%", 0, kAll, L"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tarvo_test::Narrow(c.input));
        std::wstring value = c.input;
        EXPECT_EQ(tokens::ExpandTokens(value, fromTable, {c.limit, c.keep}), c.changed);
        EXPECT_EQ(value, c.expected);
    }
    // The expansion stops at the token that passes the limit: no more lookups after it.
    std::wstring many;
    for (int i = 0; i < 1000; ++i)
        many += L"%A%";
    int lookups = 0;
    const auto counted = [&](const std::wstring& name) {
        ++lookups;
        return fromTable(name);
    };
    // Each lookup adds one character. Ten of them reach the limit of 10 exactly, which is still
    // allowed; the eleventh passes it and ends the scan, hence 11 lookups out of 1000 tokens.
    EXPECT_FALSE(tokens::ExpandTokens(many, counted, {10, std::wstring::npos}));
    EXPECT_EQ(lookups, 11);
}

TEST(ContractRoot, Table) {
    constexpr auto W = pathrules::Style::Windows;
    constexpr auto P = pathrules::Style::Posix;
    const struct {
        pathrules::Style style;
        const wchar_t* value;
        const wchar_t* root;
        const wchar_t* expected;
    } cases[] = {
        {W, L"C:\\Tarvo", L"C:\\Tarvo", L"%R%"},
        {W, L"C:\\Tarvo\\Plugins\\a.dll", L"C:\\Tarvo", L"%R%\\Plugins\\a.dll"},
        {W, L"c:/tarvo/Plugins", L"C:\\Tarvo", L"%R%/Plugins"},
        {W, L"C:\\Tarvo\\Plugins", L"C:\\Tarvo\\", L"%R%Plugins"},
        {W, L"C:\\Tarvo2\\Plugins", L"C:\\Tarvo", L"C:\\Tarvo2\\Plugins"},
        {W, L"D:\\C:\\Tarvo", L"C:\\Tarvo", L"D:\\C:\\Tarvo"}, // only at the start
        {W, L"C:\\Tar", L"C:\\Tarvo", L"C:\\Tar"},
        {W, L"", L"C:\\Tarvo", L""},
        {W, L"C:\\Tarvo", L"", L"C:\\Tarvo"},
        {P, L"/opt/tarvo/plugins", L"/opt/tarvo", L"%R%/plugins"},
        {P, L"/opt/Tarvo/plugins", L"/opt/tarvo", L"/opt/Tarvo/plugins"},
        {P, L"/opt/tarvo\\plugins", L"/opt/tarvo", L"/opt/tarvo\\plugins"},
        {P, L"/opt/tarvox", L"/opt/tarvo", L"/opt/tarvox"},
    };
    for (const auto& c : cases) {
        std::wstring value = c.value;
        const bool changed = tokens::ContractRoot(value, c.root, L"%R%", c.style);
        EXPECT_EQ(value, c.expected) << tarvo_test::Narrow(c.value);
        // Compares the text, not pointers: the result must be true exactly when the value was
        // altered.
        EXPECT_EQ(changed, value != c.value) << tarvo_test::Narrow(c.value);
    }
}

// The rules and the expansion switch live in process-wide instances, so each test starts with no
// rules and the switch off.
class TokenSupport : public testing::Test {
protected:
    void SetUp() override {
        TarvoSDK::Util::RegistryTesting::ClearIniRules();
        EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    }
    // Resets again at the end, so that tests outside this fixture do not inherit rules or an
    // enabled switch.
    void TearDown() override { SetUp(); }

    const std::wstring file_ = kWindows ? L"C:\\Settings\\Tarvo.ini" : L"/settings/Tarvo.ini";
    const std::wstring root_ = kWindows ? L"C:\\Program Files\\Tarvo" : L"/opt/tarvo";
    const std::wstring sep_ = kWindows ? L"\\" : L"/";
    // Must stay declared after root_: members are initialized in declaration order, and this one
    // reads root_.
    tarvo_test::ScopedEnv root_var_{L"TARVO_TEST_ROOT", root_.c_str()};
};

TEST_F(TokenSupport, AppliesOnlyWhileOnAndOnlyToFilesWithRules) {
    const std::wstring token = L"%TARVO_TEST_ROOT%";
    // The same path in its two forms: reading should turn stored into plain, and writing should
    // turn plain into stored.
    const std::wstring stored = token + sep_ + L"Plugins";
    const std::wstring plain = root_ + sep_ + L"Plugins";

    // Returns the flag together with the text, so one comparison also shows that a refused call
    // left the value untouched.
    auto read = [&](const wchar_t* file) {
        std::wstring v = stored;
        const bool applied = tokens::ExpandOnRead(file, v);
        return std::make_pair(applied, v);
    };
    auto write = [&](const wchar_t* file) {
        std::wstring v = plain;
        const bool applied = tokens::ContractOnWrite(file, v);
        return std::make_pair(applied, v);
    };

    // Off, no rules.
    EXPECT_EQ(read(file_.c_str()), std::make_pair(false, stored));
    EXPECT_EQ(write(file_.c_str()), std::make_pair(false, plain));

    // Rules but off.
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(file_, root_, token);
    EXPECT_EQ(read(file_.c_str()), std::make_pair(false, stored));
    EXPECT_EQ(write(file_.c_str()), std::make_pair(false, plain));

    // On: the registered file, by any spelling that names it by text.
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    // The rules registered while the switch was off take effect now, with no second registration.
    EXPECT_EQ(read(file_.c_str()), std::make_pair(true, plain));
    EXPECT_EQ(write(file_.c_str()), std::make_pair(true, stored));
    // The Windows spelling differs in case, slashes and a "." component; the POSIX one only in a
    // doubled slash and a ".", since case matters there.
    const std::wstring spelled = kWindows ? L"c:/settings/./TARVO.INI" : L"/settings//./Tarvo.ini";
    EXPECT_EQ(read(spelled.c_str()), std::make_pair(true, plain));

    // Other files, a null file and an empty name are left exactly.
    const std::wstring other = kWindows ? L"C:\\Settings\\Other.ini" : L"/settings/Other.ini";
    EXPECT_EQ(read(other.c_str()), std::make_pair(false, stored));
    EXPECT_EQ(write(other.c_str()), std::make_pair(false, plain));
    EXPECT_EQ(read(nullptr), std::make_pair(false, stored));
    EXPECT_EQ(write(nullptr), std::make_pair(false, plain));
    EXPECT_EQ(read(L""), std::make_pair(false, stored));

    // A value that does not start with the root is written as it is.
    std::wstring elsewhere = kWindows ? L"D:\\Data" : L"/data";
    const std::wstring before = elsewhere;
    // True here means that the rules apply to this file, not that the text changed.
    EXPECT_TRUE(tokens::ContractOnWrite(file_.c_str(), elsewhere));
    EXPECT_EQ(elsewhere, before);

    // Switching off is enough to stop expansion, although the file's rules are still registered.
    EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    EXPECT_EQ(read(file_.c_str()), std::make_pair(false, stored));
}

TEST_F(TokenSupport, UnsetVariablesStayAsWritten) {
    IniRuleSetMapper::Instance().RegisterTarvoIniRules(file_, root_, L"%TARVO_TEST_ROOT%");
    EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    const tarvo_test::ScopedEnv unset(L"TARVO_TEST_UNSET", nullptr);
    // The closing % of the unset name can open another token, so "/x and 100" is a candidate name
    // as well; it is not set either, and the text stays whole.
    std::wstring value = L"%TARVO_TEST_UNSET%/x and 100%";
    // The flag is true although nothing was replaced, because the file has rules and the switch is
    // on.
    EXPECT_TRUE(tokens::ExpandOnRead(file_.c_str(), value));
    EXPECT_EQ(value, L"%TARVO_TEST_UNSET%/x and 100%");
}

} // namespace
