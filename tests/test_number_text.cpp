// Doubles as text whatever the user's decimal separator: printDoubleLocaleIndependent and
// scanDoubleLocaleIndependent, under real locales with a decimal comma.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "os/Locale.h"
#include "tarvo/ConfigManager.h"
#include "tests/ManagerTestEnv.h"
#include "tests/support/NumericLocales.h"

using tarvo_test::ConventionsInForce;
using tarvo_test::UserSeparator;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

std::wstring printed(const wchar_t* format, double value) {
    WStr out(L"earlier content");
    ConfigManager::printDoubleLocaleIndependent(out, format, value);
    return out.data();
}

// True when the test may go on under user separator `user`; otherwise records why not: a
// failure where the platform lets the test choose it or the program's start promised it, and
// nothing where the program simply runs under the other separator.
bool userSeparatorAvailable(const UserSeparator& user, const std::wstring& separator) {
    if (user.ok())
        return true;
    if (tarvo_test::kUserLocaleFollowsEnvironment) {
        ADD_FAILURE() << "cannot make the user's decimal separator \""
                      << tarvo_test::Narrow(separator)
                      << "\" through LC_ALL (is de_DE.UTF-8 installed? scripts/setup.sh)";
    } else if (tarvo_test::PromisedUserSeparator() == separator) {
        ADD_FAILURE() << "the program was started to run under the user separator \""
                      << tarvo_test::Narrow(separator) << "\" but does not";
    }
    return false;
}

const char* const kNoCommaLocale =
    "no locale with a decimal comma is installed (scripts/setup.sh generates de_DE.UTF-8)";

// A host's threads may ask for a locale name that the process has not met yet all at once: each
// gets the separator of that name, and the lookup takes turns inside the library, so that the C
// library never loads and unloads one locale's data on two threads at once (under
// ThreadSanitizer, the linux-tsan preset, that shows as a race).
TEST(UserDecimalSeparator, FirstLookupsOfANameOnManyThreadsAtOnce) {
    if (!tarvo_test::kUserLocaleFollowsEnvironment)
        GTEST_SKIP() << "the user's locale does not follow the environment here";
    constexpr int kThreads = 4;
    // The C library takes the codeset's name without regard to case and to '-' inside it, so
    // each installed locale has many spellings, each new to the process. More of them than the
    // library keeps.
    std::vector<std::pair<std::wstring, std::wstring>> spellings; // name, its separator
    for (int variant = 0; variant < 64; ++variant) {
        std::wstring codeset;
        const wchar_t* letters[] = {L"uU", L"tT", L"fF"};
        for (int i = 0; i < 3; ++i) {
            codeset.push_back(letters[i][(variant >> i) & 1]);
            codeset += (variant >> (i + 3)) & 1 ? L"-" : L"";
        }
        codeset.push_back(L'8');
        spellings.emplace_back(L"C." + codeset, L".");
        if (variant % 8 == 0)
            spellings.emplace_back((variant % 16 ? L"de_DE." : L"fr_FR.") + codeset, L",");
    }
    int run = 0;
    for (const auto& spelling : spellings) {
        const std::wstring& separator = spelling.second;
        SCOPED_TRACE(tarvo_test::Narrow(spelling.first));
        const tarvo_test::ScopedEnv all(L"LC_ALL", spelling.first.c_str());
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                if (TarvoSDK::os::Real().UserDecimalSeparator() != separator)
                    ++wrong;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        if (TarvoSDK::os::Real().UserDecimalSeparator().empty())
            continue; // not installed here
        ++run;
        EXPECT_EQ(wrong.load(), 0);
    }
    if (run == 0)
        GTEST_SKIP() << kNoCommaLocale;
}

TEST(UserDecimalSeparator, IsTheOneThePlatformSetsUp) {
    if (const auto promised = tarvo_test::PromisedUserSeparator()) {
        EXPECT_EQ(TarvoSDK::os::Real().UserDecimalSeparator(), *promised);
    }
    if (!tarvo_test::kUserLocaleFollowsEnvironment)
        return;
    // Asked afresh at every call: the environment decides from one call to the next.
    {
        UserSeparator comma(L",");
        EXPECT_TRUE(comma.ok()) << kNoCommaLocale;
    }
    {
        UserSeparator fullStop(L".");
        EXPECT_TRUE(fullStop.ok());
    }
}

TEST(PrintDoubleLocaleIndependent, WritesCTextAndReplacesTheDestination) {
    struct Row {
        const wchar_t* format;
        double value;
        const wchar_t* text;
    } const rows[] = {
        {L"%f", 0.5, L"0.500000"},       {L"%f", -1234.5, L"-1234.500000"},
        {L"%f", 0.1, L"0.100000"},       {L"%f", 1e-7, L"0.000000"},
        {L"%.2f", 1234.567, L"1234.57"}, {L"%f", 1234567.0, L"1234567.000000"}, // no digit grouping
    };
    // The same text with the "C" conventions in force and with a decimal comma in force, under
    // whichever user separator this program runs.
    for (bool comma : {false, true}) {
        ConventionsInForce conventions(comma);
        ASSERT_TRUE(conventions.ok()) << kNoCommaLocale;
        for (const Row& row : rows) {
            SCOPED_TRACE(tarvo_test::Narrow(row.text));
            EXPECT_EQ(printed(row.format, row.value), row.text);
        }
    }
    // A long text is not cut.
    EXPECT_EQ(printed(L"%f", 1e30), L"1000000000000000019884624838656.000000");
}

// The scan table: by the user's separator and the conventions in force at the time of the call.
TEST(ScanDoubleLocaleIndependent, ChoosesConventionsByTheUserSeparatorInTheText) {
    struct Row {
        const char* name;
        const wchar_t* user;
        bool commaInForce;
        const wchar_t* text;
        double result;
        int end; // offset of the end position
    } const rows[] = {
        {"comma user, C, full stop text", L",", false, L"2.5", 2.5, 3},
        {"comma user, C, comma text", L",", false, L"2,5", 2.0, 1},
        {"comma user, comma in force, comma text", L",", true, L"2,5", 2.5, 3},
        {"comma user, comma in force, full stop text is C", L",", true, L"2.5", 2.5, 3},
        {"a later comma decides", L",", true, L"1.5 2,5", 1.0, 1},
        {"full stop user, C", L".", false, L"25", 25.0, 2},
        {"full stop user, comma in force, full stop text", L".", true, L"2.5", 2.0, 1},
        {"full stop user, comma in force, comma text is C", L".", true, L"2,5", 2.0, 1},
        {"blanks and exponent, C", L",", false, L"  -1.25e2xyz", -125.0, 9},
        {"blanks and exponent, comma in force", L",", true, L"  -1.25e2xyz", -125.0, 9},
        {"hexadecimal text", L",", true, L"0x1F", 31.0, 4},
        {"too large for a double", L",", true, L"-1e999", -kInf, 6},
        {"infinity", L".", true, L"inf", kInf, 3},
        {"no number, comma user", L",", true, L"abc", 0.0, 0},
        {"no number, full stop user", L".", false, L"abc", 0.0, 0},
        {"empty, comma user", L",", false, L"", 0.0, 0},
        {"empty, full stop user", L".", true, L"", 0.0, 0},
        {"sign alone", L",", false, L"-", 0.0, 0},
    };
    int run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserSeparator user(row.user);
        if (!userSeparatorAvailable(user, row.user))
            continue;
        ConventionsInForce conventions(row.commaInForce);
        ASSERT_TRUE(conventions.ok()) << kNoCommaLocale;
        ++run;
        const std::string before = std::setlocale(LC_ALL, nullptr);

        wchar_t* end = nullptr;
        const double value = ConfigManager::scanDoubleLocaleIndependent(row.text, &end);
        EXPECT_EQ(value, row.result);
        EXPECT_EQ(end - row.text, row.end);
        EXPECT_EQ(ConfigManager::scanDoubleLocaleIndependent(row.text, nullptr), row.result);

        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
        EXPECT_STREQ(std::localeconv()->decimal_point, row.commaInForce ? "," : ".");
    }
    if (run == 0)
        GTEST_SKIP() << "no row for this program's user separator";
}

TEST(ScanDoubleLocaleIndependent, NotANumberGivesZeroAtTheStart) {
    wchar_t* end = nullptr;
    const wchar_t* text = L"nan";
    EXPECT_TRUE(std::isnan(ConfigManager::scanDoubleLocaleIndependent(text, &end)));
    EXPECT_EQ(end, text + 3);
    const wchar_t* blank = L"   ";
    EXPECT_EQ(ConfigManager::scanDoubleLocaleIndependent(blank, &end), 0.0);
    EXPECT_EQ(end, blank);
}

// While one thread scans text that it must read under the "C" conventions, another thread
// with a decimal comma in force keeps seeing the comma: nothing switches the process's locale.
TEST(ScanDoubleLocaleIndependent, NeverChangesWhatAnotherThreadSees) {
    UserSeparator user(L","); // where the platform allows it; the texts hold neither separator
    ConventionsInForce conventions(true);
    ASSERT_TRUE(conventions.ok()) << kNoCommaLocale;

    std::atomic<bool> watching{false};
    std::atomic<bool> done{false};
    long looks = 0;
    long wrongSeparator = 0;
    long wrongValue = 0;
    std::thread watcher([&] {
        do {
            if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
                ++wrongSeparator;
            ++looks;
            watching = true;
        } while (!done);
    });
    std::thread scanner([&] {
        while (!watching)
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            for (const wchar_t* text : {L"25e-1", L" 0x14p-3", L"+250e-2"}) {
                if (ConfigManager::scanDoubleLocaleIndependent(text, nullptr) != 2.5)
                    ++wrongValue;
            }
        }
        done = true;
    });
    scanner.join();
    watcher.join();
    EXPECT_GT(looks, 1);
    EXPECT_EQ(wrongSeparator, 0);
    EXPECT_EQ(wrongValue, 0);
}

// Float values in the INI file: written with a full stop whatever the locales, read back by the
// scan's rule, number by number in a list.
class FloatValuesTest : public tarvo_test::ManagerTest {
protected:
    static std::wstring textOf(ConfigManager& m, const wchar_t* key) {
        WStr text;
        m.getString(key, text);
        return text.data();
    }
};

TEST_F(FloatValuesTest, WrittenWithAFullStopUnderEveryLocale) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    const float list[] = {0.5f, 2.0f};
    int run = 0;
    for (const wchar_t* separator : {L",", L"."}) {
        for (bool comma : {false, true}) {
            SCOPED_TRACE(tarvo_test::Narrow(separator) +
                         (comma ? " user, comma in force" : " user, C in force"));
            UserSeparator user(separator);
            if (!userSeparatorAvailable(user, separator))
                continue;
            ConventionsInForce conventions(comma);
            ASSERT_TRUE(conventions.ok()) << kNoCommaLocale;
            ++run;
            ASSERT_NE(m.putFloat(L"f", -2.5f), 0);
            EXPECT_EQ(textOf(m, L"f"), L"-2.500000");
            ASSERT_NE(m.putFloatArray(L"l", 2, list), 0);
            EXPECT_EQ(textOf(m, L"l"), L"0.500000 2.000000");
            WStr printed;
            ConfigManager::printDoubleLocaleIndependent(printed, L"%f", 0.5);
            EXPECT_STREQ(printed.data(), L"0.500000");
        }
    }
    if (run == 0)
        GTEST_SKIP() << "no case for this program's user separator";
}

TEST_F(FloatValuesTest, ReadByTheUserSeparatorInTheRestOfTheText) {
    struct Row {
        const char* name;
        const wchar_t* user;
        bool commaInForce;
        const char* text;
        int result; // of getFloatArray with capacity 4
        std::vector<float> values;
    } const rows[] = {
        {"full stops, comma user", L",", false, "1.5 2.5", 7, {1.5f, 2.5f}},
        {"full stops, comma user, comma in force", L",", true, "1.5 2.5", 7, {1.5f, 2.5f}},
        {"full stops, full stop user", L".", false, "1.5 2.5", 7, {1.5f, 2.5f}},
        {"commas under C fail at the first comma", L",", false, "1,5 2,5", 0, {}},
        {"commas under a comma in force", L",", true, "1,5 2,5", 7, {1.5f, 2.5f}},
        {"each number looks at the rest from its place", L",", true, "2,5 1.5", 7, {2.5f, 1.5f}},
        {"a later comma decides for an earlier number", L",", true, "1.5 2,5", 0, {}},
        {"commas without a comma user are C", L".", true, "1,5", 0, {}},
    };
    std::string file = "[S]\n";
    for (std::size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r)
        file += "k" + std::to_string(r) + "=" + rows[r].text + "\n";
    write(L"a.ini", file);
    ExposedManager m = managerOn(L"a.ini", L"S");
    int run = 0;
    for (std::size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        UserSeparator user(row.user);
        if (!userSeparatorAvailable(user, row.user))
            continue;
        ConventionsInForce conventions(row.commaInForce);
        ASSERT_TRUE(conventions.ok()) << kNoCommaLocale;
        ++run;
        const std::wstring key = L"k" + std::to_wstring(r);
        float values[4] = {0, 0, 0, 0};
        int count = -1;
        const int result = m.getFloatArray(key.c_str(), &count, values, 4);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(count, static_cast<int>(row.values.size()));
        if (result != 0) {
            EXPECT_EQ(std::vector<float>(values, values + count), row.values);
            // The scalar read takes the first number by the same rule.
            float first = 0;
            EXPECT_NE(m.getFloat(key.c_str(), &first), 0);
            EXPECT_EQ(first, row.values[0]);
        }
    }
    if (run == 0)
        GTEST_SKIP() << "no row for this program's user separator";
}

} // namespace
