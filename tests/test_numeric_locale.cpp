// Numbers under a locale whose decimal separator is a comma: WStr::printf follows it,
// printf_l with the "C" numeric locale and WcstodL with it do not, and no other thread ever
// sees a locale change.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "tarvoutil/Locale.h"
#include "tarvoutil/WStr.h"
#include "tests/support/TestSupport.h"

namespace {

using TarvoSDK::Util::WcstodL;

// Puts the process in a locale with a decimal comma for the test's lifetime.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::setlocale(LC_ALL, nullptr);
        // Names of a German locale on Linux and in the Windows runtime.
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE", "German"}) {
            if (std::setlocale(LC_ALL, name)) {
                active_ = name;
                break;
            }
        }
        ASSERT_FALSE(active_.empty()) << "no German locale (scripts/setup.sh generates one)";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

    std::string previous_;
    std::string active_;
};

std::wstring textOf(const WStr& s) {
    return s.data();
}

TEST_F(CommaLocale, PrintfFollowsTheLocaleAndPrintfLWithCDoesNot) {
    const auto* c = GetCNumericLocale();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, GetCNumericLocale());

    WStr s;
    s.printf(L"%.1f", 1.5);
    EXPECT_EQ(textOf(s), L"1,5");

    const struct {
        const wchar_t* format;
        double value;
        const wchar_t* expected;
    } cases[] = {
        {L"%f", 1.5, L"1.500000"},
        {L"%f", -1234567.125, L"-1234567.125000"},
        {L"%.3f", 0.0005, L"0.001"},
        // The Windows runtime writes at least three exponent digits.
        {L"%e", 12345.678, tarvo_test::kWindows ? L"1.234568e+004" : L"1.234568e+04"},
        {L"%g", 0.5, L"0.5"},
        {L"%10.2f|", 3.14159, L"      3.14|"},
        {L"%f %f", 0.25, L"0.250000 0.250000"},
    };
    for (const auto& row : cases) {
        const int n = std::wcsstr(row.format, L"%f %f")
                          ? s.printf_l(row.format, c, row.value, row.value)
                          : s.printf_l(row.format, c, row.value);
        EXPECT_EQ(textOf(s), row.expected);
        EXPECT_EQ(n, s.Length());
    }
    // Integers and text are the same under either.
    s.printf_l(L"%d %u %ls", c, -42, 42u, L"text");
    EXPECT_EQ(textOf(s), L"-42 42 text");

    // Nothing of the locale changed for the process.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    s.printf(L"%.2f", 2.25);
    EXPECT_EQ(textOf(s), L"2,25");
}

TEST_F(CommaLocale, NarrowTextStillConvertsByTheLocaleUnderCNumerics) {
    if (tarvo_test::kWindows)
        GTEST_SKIP() << "%s names wide text in the Windows runtime";
    // Only the numeric conventions are those of "C": a UTF-8 byte sequence still converts.
    WStr s;
    EXPECT_EQ(s.printf_l(L"%s %.1f", GetCNumericLocale(), "\xC3\xA4", 0.5), 5);
    EXPECT_EQ(textOf(s), L"\u00E4 0.5");
}

TEST_F(CommaLocale, WcstodLWithCReadsAFullStopWithoutItACommaOfTheLocale) {
    const auto* c = GetCNumericLocale();
    const wchar_t* text = L"1.5e1x";
    wchar_t* end = nullptr;
    EXPECT_EQ(WcstodL(text, &end, c), 15.0);
    EXPECT_EQ(end, text + 5);
    EXPECT_EQ(WcstodL(L"1,5", &end, c), 1.0);
    EXPECT_EQ(WcstodL(L"1,5", nullptr, nullptr), 1.5);
    EXPECT_EQ(WcstodL(L"  -2,25rest", &end, nullptr), -2.25);
    EXPECT_EQ(std::wstring(end), L"rest");
    const wchar_t* none = L"none";
    EXPECT_EQ(WcstodL(none, &end, c), 0.0);
    EXPECT_EQ(end, none);
    end = const_cast<wchar_t*>(none);
    EXPECT_EQ(WcstodL(nullptr, &end, c), 0.0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(WcstodL(nullptr, nullptr, nullptr), 0.0);
}

TEST_F(CommaLocale, OtherThreadsNeverSeeTheCConventions) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread observer([&] {
        WStr s;
        while (!stop.load()) {
            s.printf(L"%.1f", 0.5);
            if (textOf(s) != L"0,5")
                ++wrong;
        }
    });
    WStr s;
    for (int i = 0; i < 20000; ++i) {
        s.printf_l(L"%.1f", GetCNumericLocale(), 0.5);
        if (textOf(s) != L"0.5")
            ++wrong;
    }
    stop = true;
    observer.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
