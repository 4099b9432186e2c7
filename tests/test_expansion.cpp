// The switch of token support and the registry of INI rules, through the public header.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tarvoutil/Expansion.h"
#include "tarvoutil/RegistryTesting.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo_test::kWindows;
using TarvoSDK::Util::EnvironmentExpansionSettings;
using TarvoSDK::Util::IniRuleSetMapper;

// Both objects under test are process-wide instances, so a rule or switch left by one test would
// be seen by the next. The fixture therefore brings them to a known state before and after each
// test.
class Expansion : public testing::Test {
protected:
    void SetUp() override {
        TarvoSDK::Util::RegistryTesting::ClearIniRules();
        EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    }
    void TearDown() override { SetUp(); }

    // Builds an absolute path in the platform's own form; nothing is created on disk, as the tests
    // use the path only as a key.
    static std::wstring file(const std::wstring& name) {
        return (kWindows ? L"C:\\Settings\\" : L"/settings/") + name;
    }
};

TEST_F(Expansion, SwitchIsOffUntilEnabled) {
    EnvironmentExpansionSettings& settings = EnvironmentExpansionSettings::Instance();
    EXPECT_EQ(&settings, &EnvironmentExpansionSettings::Instance());
    EXPECT_FALSE(settings.IsExpansionEnabled());
    settings.EnableExpansion(true);
    EXPECT_TRUE(settings.IsExpansionEnabled());
    settings.EnableExpansion(false);
    EXPECT_FALSE(settings.IsExpansionEnabled());
}

TEST_F(Expansion, RulesAreFoundByFileAndReplacedByALaterRegistration) {
    IniRuleSetMapper& mapper = IniRuleSetMapper::Instance();
    IniRuleSetMapper::Rule rule{L"unchanged", L"unchanged"};
    // A failed lookup must leave the caller's rule as it was, which the next line checks through
    // the preset text.
    EXPECT_FALSE(mapper.FindRule(file(L"Tarvo.ini").c_str(), rule));
    EXPECT_EQ(rule.rootFolder, L"unchanged");

    mapper.RegisterTarvoIniRules(file(L"Tarvo.ini"), L"/opt/one", L"%ONE%");
    ASSERT_TRUE(mapper.FindRule(file(L"Tarvo.ini").c_str(), rule));
    EXPECT_EQ(rule.rootFolder, L"/opt/one");
    EXPECT_EQ(rule.token, L"%ONE%");
    // The lookup compares normalized paths: "sub/../Tarvo.ini" finds the rule although no folder
    // "sub" was made.
    EXPECT_TRUE(mapper.FindRule(file(L"sub/../Tarvo.ini").c_str(), rule));
    // Case matters except on Windows, so the expected result is the platform flag itself.
    EXPECT_EQ(mapper.FindRule(file(L"TARVO.INI").c_str(), rule), kWindows);
    EXPECT_FALSE(mapper.FindRule(file(L"Other.ini").c_str(), rule));

    // The "./" spelling resolves to the name registered above, so this replaces the first rule
    // instead of adding a second.
    mapper.RegisterTarvoIniRules(file(L"./Tarvo.ini"), L"/opt/two", L"%TWO%");
    ASSERT_TRUE(mapper.FindRule(file(L"Tarvo.ini").c_str(), rule));
    EXPECT_EQ(rule.token, L"%TWO%");

    TarvoSDK::Util::RegistryTesting::ClearIniRules();
    EXPECT_FALSE(mapper.FindRule(file(L"Tarvo.ini").c_str(), rule));
}

TEST_F(Expansion, EmptyAndNullNamesHaveNoRules) {
    IniRuleSetMapper& mapper = IniRuleSetMapper::Instance();
    // Registering under an empty name must have no effect: the lookup of L"" below still fails.
    mapper.RegisterTarvoIniRules(L"", L"/opt", L"%R%");
    // An empty folder and token still make a rule; the lookup succeeds and hands back the empty
    // folder.
    mapper.RegisterTarvoIniRules(file(L"Tarvo.ini"), L"", L"");
    IniRuleSetMapper::Rule rule;
    EXPECT_FALSE(mapper.FindRule(nullptr, rule));
    EXPECT_FALSE(mapper.FindRule(L"", rule));
    EXPECT_TRUE(mapper.FindRule(file(L"Tarvo.ini").c_str(), rule));
    EXPECT_TRUE(rule.rootFolder.empty());
}

TEST_F(Expansion, RegistrationsAndLookupsFromManyThreads) {
    IniRuleSetMapper& mapper = IniRuleSetMapper::Instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The counter is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&mapper, t] {
            const std::wstring name = file(L"f" + std::to_wstring(t) + L".ini");
            for (int i = 0; i < 200; ++i) {
                mapper.RegisterTarvoIniRules(name, L"/r" + std::to_wstring(i), L"%T%");
                IniRuleSetMapper::Rule rule;
                // Each thread has a file name to itself, so it must read back exactly what it has
                // just registered, whatever the other seven do to the shared registry meanwhile.
                if (!mapper.FindRule(name.c_str(), rule) ||
                    rule.rootFolder != L"/r" + std::to_wstring(i))
                    ADD_FAILURE() << "thread " << t << " lost its rule";
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t) {
        IniRuleSetMapper::Rule rule;
        ASSERT_TRUE(mapper.FindRule(file(L"f" + std::to_wstring(t) + L".ini").c_str(), rule));
        // The last of the 200 rounds has i = 199, and no other thread may have overwritten that
        // rule.
        EXPECT_EQ(rule.rootFolder, L"/r199");
    }
}

} // namespace
