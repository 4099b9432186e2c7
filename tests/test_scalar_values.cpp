// Scalar numeric values on real files: how each type reads value texts (the read table), the
// exact texts the puts write, the overloads, absent keys and null destinations, and the rule
// that without a current section nothing is read, written or invalidated.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/ManagerTestEnv.h"

namespace tarvo_test {
namespace {

using TarvoSDK::ULong;

// Checks the scalar reads and puts of a ConfigManager against real INI files. Each test builds a
// manager on one file and section, then drives it through typed calls and compares three things:
// the return value, the destination, and the stored text or file bytes. Destinations start from a
// sentinel or an opposite value, so a read that stores nothing can be told from one that stores
// zero. For int, unsigned and float reads the expected result is the length of the value text, so
// 0 means nothing was read. The put tests go the other way, through textOf or the typed reads.
class ScalarValuesTest : public ManagerTest {
protected:
    // The value text that the engine holds for `key` in the manager's section.
    static std::wstring textOf(ConfigManager& m, const wchar_t* key) {
        WStr text;
        m.getString(key, text);
        // Returns a std::wstring, so the characters are copied out before the local WStr is
        // destroyed.
        return text.data();
    }
};

// The sentinels must differ from every value the tests expect to be stored, or an untouched
// destination would pass as a successful read. A new row that reads as -999 would break this.
const int kIntSentinel = -999;
const ULong kULongSentinel = 0xDEADBEEFu;
const float kFloatSentinel = -999.0f;

// The read table: one key per row, read by every type. `ulongResult` 0 means the unsigned read
// fails; `ulongStored` is what it leaves in its destination either way.
TEST_F(ScalarValuesTest, EachTypeReadsValueTextsByItsRule) {
    // A row holds one value text and what each type makes of it. The bool column has no result of
    // its own, because getBool is expected to return 1 for every text here, even "abc".
    struct Row {
        const char* text;
        int intValue;
        // The length of the whole value text, not of the part that was parsed: "12abc" stores 12
        // but gives 5, and "abc" stores 0 but gives 3.
        int intResult;
        // In every row this equals intValue != 0. That is why "true" and "0x1F" are false: the int
        // read stops at the first letter and yields 0.
        bool boolValue;
        // Holds the sentinel where nothing is stored. A failed read may still store: "5 x" leaves
        // 5 here with result 0, while "12abc" leaves the sentinel. Negative texts wrap modulo
        // 2^32, so "-7" gives 4294967296 - 7 = 4294967289, but those out of range saturate at
        // 4294967295.
        ULong ulongStored;
        int ulongResult;
        // Kept as double so that a row can state the exact number; the check rounds it to float.
        double floatValue;
        int floatResult;
    } const rows[] = {
        {"42", 42, 2, true, 42, 2, 42.0, 2},
        {"-7", -7, 2, true, 4294967289u, 2, -7.0, 2},
        {"0", 0, 1, false, 0, 1, 0.0, 1},
        {"12abc", 12, 5, true, kULongSentinel, 0, 12.0, 5},
        {"abc", 0, 3, false, kULongSentinel, 0, 0.0, 3},
        {"true", 0, 4, false, kULongSentinel, 0, 0.0, 4},
        {"0x1F", 0, 4, false, 31, 4, 31.0, 4},
        {"010", 10, 3, true, 10, 3, 10.0, 3},
        {"5 6", 5, 3, true, 5, 3, 5.0, 3},
        {"5 x", 5, 3, true, 5, 0, 5.0, 3},
        {"1.5", 1, 3, true, kULongSentinel, 0, 1.5, 3},
        {"3000000000", 2147483647, 10, true, 3000000000u, 10, 3e9, 10},
        {"5000000000", 2147483647, 10, true, 4294967295u, 10, 5e9, 10},
        // Beyond the table: both saturations below zero, signs, other prefixes.
        {"-5000000000", -2147483647 - 1, 11, true, 4294967295u, 11, -5e9, 11},
        {"-1", -1, 2, true, 4294967295u, 2, -1.0, 2},
        {"+9", 9, 2, true, 9, 2, 9.0, 2},
        {"0x", 0, 2, false, 0, 2, 0.0, 2},
        {"0XfF", 0, 4, false, 255, 4, 255.0, 4},
        {"0x123456789", 0, 11, false, 4294967295u, 11, 4886718345.0, 11},
        {"0x0x1", 0, 5, false, 1, 5, 0.0, 5}, // wcstoul takes a second prefix
        {"7,5", 7, 3, true, kULongSentinel, 0, 7.0, 3},
    };
    // The row index becomes the key name (k0, k1, ...), so the loop below finds each text again by
    // index and rows can be added or reordered freely.
    std::string file = "[S]\n";
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        file += "k" + std::to_string(i) + "=" + rows[i].text + "\n";
    write(L"a.ini", file);
    ExposedManager m = managerOn(L"a.ini", L"S");

    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        const std::wstring key = L"k" + std::to_wstring(i);
        const wchar_t* k = key.c_str();

        int i32 = kIntSentinel;
        EXPECT_EQ(m.getInt(k, &i32), row.intResult);
        EXPECT_EQ(i32, row.intValue);

        // Starts as the opposite of the expected value, since a bool has no spare value to serve
        // as a sentinel.
        bool b = !row.boolValue;
        EXPECT_EQ(m.getBool(k, &b), 1);
        EXPECT_EQ(b, row.boolValue);

        ULong u = kULongSentinel;
        EXPECT_EQ(m.getULong(k, &u), row.ulongResult);
        EXPECT_EQ(u, row.ulongStored);

        // The 64-bit read widens a successful unsigned read and leaves its destination alone
        // after a failed one.
        unsigned long long u64 = 0xABCDEF0123456789ull;
        // Unlike getULong, this returns a plain 1 or 0: for "010" the unsigned read gives 3 and
        // this one gives 1.
        EXPECT_EQ(m.getULongLong(k, &u64), row.ulongResult ? 1 : 0);
        // For "5 x" the two reads differ: getULong leaves 5 behind, but the 64-bit destination
        // keeps its old value. Widening is from 32 bits, so "-1" arrives as 4294967295, not as
        // 2^64 - 1.
        EXPECT_EQ(u64, row.ulongResult ? row.ulongStored : 0xABCDEF0123456789ull);

        float f = kFloatSentinel;
        EXPECT_EQ(m.getFloat(k, &f), row.floatResult);
        // The cast gives the nearest float, which is what the read must store: 4886718345 becomes
        // 4886718464, because floats of that size are 512 apart.
        EXPECT_EQ(f, static_cast<float>(row.floatValue));

        // The overloads are the same reads.
        int i32b = kIntSentinel;
        ULong ub = kULongSentinel;
        unsigned long long u64b = 0;
        bool bb = !row.boolValue;
        float fb = kFloatSentinel;
        EXPECT_EQ(m.get(k, i32b), row.intResult);
        // Compared with what the named read stored, so the two forms are held to each other as
        // well as to the table.
        EXPECT_EQ(i32b, i32);
        EXPECT_EQ(m.get(k, ub), row.ulongResult);
        EXPECT_EQ(ub, u);
        EXPECT_EQ(m.get(k, u64b), row.ulongResult ? 1 : 0);
        EXPECT_EQ(m.get(k, bb), 1);
        EXPECT_EQ(bb, b);
        EXPECT_EQ(m.get(k, fb), row.floatResult);
        EXPECT_EQ(fb, f);
    }
}

TEST_F(ScalarValuesTest, FloatReadsRoundToFloatAndSaturateToInfinity) {
    // 1e39 is beyond the largest float, about 3.4e38, yet well within double.
    write(L"a.ini", "[S]\nbig=1e39\nsmall=-1e39\nnear=0.1\ninf=-inf\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    float f = 0;
    // Saturating is no failure: the result is still the text length, 4 for "1e39" and 5 for
    // "-1e39".
    EXPECT_EQ(m.getFloat(L"big", &f), 4);
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.getFloat(L"small", &f), 5);
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.getFloat(L"near", &f), 3);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(m.getFloat(L"inf", &f), 4);
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
}

TEST_F(ScalarValuesTest, AbsentOrEmptyValueReadsNothing) {
    write(L"a.ini", "[S]\nempty=\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    // A key with an empty value is indistinguishable from a missing one here: both give 0 and
    // leave the destination alone.
    for (const wchar_t* key : {L"absent", L"empty"}) {
        SCOPED_TRACE(Narrow(key));
        int i32 = kIntSentinel;
        ULong u = kULongSentinel;
        unsigned long long u64 = 7;
        // Starts true so that a stored false would show.
        bool b = true;
        float f = kFloatSentinel;
        EXPECT_EQ(m.getInt(key, &i32), 0);
        EXPECT_EQ(m.getULong(key, &u), 0);
        EXPECT_EQ(m.getULongLong(key, &u64), 0);
        EXPECT_EQ(m.getBool(key, &b), 0);
        EXPECT_EQ(m.getFloat(key, &f), 0);
        EXPECT_EQ(i32, kIntSentinel);
        EXPECT_EQ(u, kULongSentinel);
        EXPECT_EQ(u64, 7u);
        EXPECT_TRUE(b);
        EXPECT_EQ(f, kFloatSentinel);
    }
}

TEST_F(ScalarValuesTest, NullDestinations) {
    // "0x10 20" is 7 characters and acceptable to the unsigned read, while "5 x" is refused for
    // the letter after the blank.
    write(L"a.ini", "[S]\ngood=0x10 20\nbad=5 x\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    EXPECT_EQ(m.getInt(L"good", nullptr), 0);
    EXPECT_EQ(m.getFloat(L"good", nullptr), 0);
    EXPECT_EQ(m.getBool(L"good", nullptr), 0);
    EXPECT_EQ(m.getULongLong(L"good", nullptr), 0);
    // The unsigned read validates without a destination.
    EXPECT_EQ(m.getULong(L"good", nullptr), 7);
    EXPECT_EQ(m.getULong(L"bad", nullptr), 0);
}

// The exact texts of the puts, read back as text and as numbers.
TEST_F(ScalarValuesTest, PutsWriteTheCTexts) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the manager
        // comes in as the argument.
        int (*put)(ConfigManager&);
        // The exact text expected in the file. Floats carry six decimals, so 1e-7f becomes
        // "0.000000"; 64-bit values keep only their low 32 bits, so 2^32 + 5 becomes "5".
        const wchar_t* text;
    } const rows[] = {
        {"int min", [](ConfigManager& c) { return c.putInt(L"k", -2147483647 - 1); },
         L"-2147483648"},
        {"int max", [](ConfigManager& c) { return c.putInt(L"k", 2147483647); }, L"2147483647"},
        {"int minus one", [](ConfigManager& c) { return c.putInt(L"k", -1); }, L"-1"},
        {"int zero", [](ConfigManager& c) { return c.putInt(L"k", 0); }, L"0"},
        {"int", [](ConfigManager& c) { return c.put(L"k", 640); }, L"640"},
        {"ulong zero", [](ConfigManager& c) { return c.putULong(L"k", 0); }, L"0"},
        {"ulong max", [](ConfigManager& c) { return c.putULong(L"k", 4294967295u); },
         L"4294967295"},
        {"ulong overload", [](ConfigManager& c) { return c.put(L"k", ULong{7}); }, L"7"},
        {"ulonglong low bits",
         [](ConfigManager& c) { return c.putULongLong(L"k", (1ull << 32) + 5); }, L"5"},
        {"ulonglong overload", [](ConfigManager& c) { return c.put(L"k", 0xFFFFFFFFFFull); },
         L"4294967295"},
        {"bool true", [](ConfigManager& c) { return c.putBool(L"k", true); }, L"1"},
        {"bool false", [](ConfigManager& c) { return c.put(L"k", false); }, L"0"},
        {"float 0.1", [](ConfigManager& c) { return c.putFloat(L"k", 0.1f); }, L"0.100000"},
        {"float tiny", [](ConfigManager& c) { return c.putFloat(L"k", 1e-7f); }, L"0.000000"},
        {"float negative", [](ConfigManager& c) { return c.put(L"k", -2.5f); }, L"-2.500000"},
        {"float large", [](ConfigManager& c) { return c.putFloat(L"k", 16777216.0f); },
         L"16777216.000000"},
        {"float infinity",
         [](ConfigManager& c) { return c.putFloat(L"k", -std::numeric_limits<float>::infinity()); },
         L"-inf"},
        {"float nan",
         [](ConfigManager& c) { return c.putFloat(L"k", std::numeric_limits<float>::quiet_NaN()); },
         L"nan"},
    };
    // Every row writes the same key, so the text has to be read back before the next row replaces
    // it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.put(m), 0);
        EXPECT_EQ(textOf(m, L"k"), row.text);
    }
}

TEST_F(ScalarValuesTest, ValuesReadBackAsWritten) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    // The minimum is spelled as a subtraction because 2147483648 does not fit an int, and negating
    // that literal would give a wider type.
    ASSERT_NE(m.putInt(L"i", -2147483647 - 1), 0);
    ASSERT_NE(m.putULong(L"u", 4294967295u), 0);
    ASSERT_NE(m.putBool(L"b", true), 0);
    ASSERT_NE(m.putFloat(L"f", -2.5f), 0);
    ASSERT_NE(m.putFloat(L"tiny", 1e-7f), 0);
    ASSERT_NE(m.putFloat(L"inf", std::numeric_limits<float>::infinity()), 0);
    ASSERT_NE(m.putFloat(L"nan", std::numeric_limits<float>::quiet_NaN()), 0);

    int i = 0;
    ULong u = 0;
    unsigned long long u64 = 0;
    bool b = false;
    float f = 0;
    // The results below are lengths of the written texts: "-2147483648" has 11 characters.
    EXPECT_EQ(m.getInt(L"i", &i), 11);
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_EQ(m.getULong(L"u", &u), 10);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(m.getULongLong(L"u", &u64), 1);
    EXPECT_EQ(u64, 4294967295u);
    EXPECT_EQ(m.getBool(L"b", &b), 1);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.getFloat(L"f", &f), 9);
    EXPECT_EQ(f, -2.5f);
    // The value was lost when written: "0.000000" has 8 characters and reads back as zero.
    EXPECT_EQ(m.getFloat(L"tiny", &f), 8);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(m.getFloat(L"inf", &f), 3);
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.getFloat(L"nan", &f), 3);
    // NaN compares unequal to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(f));

    // A value written by hand as yes is not a number: false, but read.
    ASSERT_NE(m.putString(L"b", L"yes"), 0);
    // Set again before the read, so that the false below must come from the read itself.
    b = true;
    EXPECT_EQ(m.getBool(L"b", &b), 1);
    EXPECT_FALSE(b);
}

TEST_F(ScalarValuesTest, PutsFollowTheWriteConvention) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    // The flag is forced on rather than earned by a lookup, so finding it off afterwards can only
    // be the put's doing.
    ConfigManagerTestAccess::setCacheValid(m, true);
    EXPECT_NE(m.putInt(L"k", 1), 0);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
    // A write the engine refuses ("=" in a key) gives the engine's 0, and still invalidates.
    ConfigManagerTestAccess::setCacheValid(m, true);
    EXPECT_EQ(m.putFloat(L"a=b", 1.0f), 0);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
    int value = 0;
    // The earlier value survives the refused write.
    EXPECT_EQ(m.getInt(L"k", &value), 1);
    EXPECT_EQ(value, 1);
}

TEST_F(ScalarValuesTest, WithoutASectionNothingIsReadWrittenOrInvalidated) {
    write(L"a.ini", "[S]\nk=42\n");
    // Taken before any call, for the byte comparison at the end.
    const std::string before = bytesOf(L"a.ini");
    ExposedManager m = managerOn(L"a.ini", L"S");
    // The manager starts on S, where k exists, so a read that still used the old section would
    // return 42 and fail the checks.
    m.setSection(nullptr);
    ConfigManagerTestAccess::setCacheValid(m, true);

    int i32 = kIntSentinel;
    ULong u = kULongSentinel;
    unsigned long long u64 = 7;
    bool b = true;
    float f = kFloatSentinel;
    EXPECT_EQ(m.getInt(L"k", &i32), 0);
    EXPECT_EQ(m.getULong(L"k", &u), 0);
    // With a section this would give 2, the length of "42", since the unsigned read needs no
    // destination; the 0 therefore comes from the missing section.
    EXPECT_EQ(m.getULong(L"k", nullptr), 0);
    EXPECT_EQ(m.getULongLong(L"k", &u64), 0);
    EXPECT_EQ(m.getBool(L"k", &b), 0);
    EXPECT_EQ(m.getFloat(L"k", &f), 0);
    EXPECT_EQ(i32, kIntSentinel);
    EXPECT_EQ(u, kULongSentinel);
    EXPECT_EQ(u64, 7u);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, kFloatSentinel);

    EXPECT_EQ(m.putInt(L"k", 1), 0);
    EXPECT_EQ(m.putULong(L"k", 1), 0);
    EXPECT_EQ(m.putULongLong(L"k", 1), 0);
    EXPECT_EQ(m.putBool(L"k", true), 0);
    EXPECT_EQ(m.putFloat(L"k", 1.0f), 0);
    EXPECT_EQ(m.put(L"k", 1), 0);
    // Checked after all the reads and puts, so one invalidation by any of them would show.
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    EXPECT_EQ(bytesOf(L"a.ini"), before);
}

} // namespace
} // namespace tarvo_test
