// Numeric lists on real files: the texts the writers produce, round trips of every type, how
// the three readers differ on capacity, counting and failure, and the rule that without a
// current section nothing is read, written or invalidated.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/ManagerTestEnv.h"

namespace tarvo_test {
namespace {

using TarvoSDK::ULong;

// Fixture for the list tests. Files and managers come from ManagerTest, and the helper here gives
// the tests a second, textual view of a value beside the list readers.
class ListValuesTest : public ManagerTest {
protected:
    // Goes through getString rather than a list reader, so a writer's output is checked without
    // relying on the code that parses it. The text is copied into the returned string because the
    // local WStr ends with the call.
    static std::wstring textOf(ConfigManager& m, const wchar_t* key) {
        WStr text;
        m.getString(key, text);
        return text.data();
    }
};

// Pins the exact text of each writer, then the calls that must leave file and cache alone, then a
// refused write.
TEST_F(ListValuesTest, WritersSeparateElementsByOneBlank) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    const int ints[] = {1, -2, 3};
    const ULong ulongs[] = {7, 4294967295u};
    const float floats[] = {0.5f, 2.0f, -std::numeric_limits<float>::infinity()};

    EXPECT_NE(m.putIntArray(L"i", 3, ints), 0);
    EXPECT_EQ(textOf(m, L"i"), L"1 -2 3");
    EXPECT_NE(m.putULongArray(L"u", 2, ulongs), 0);
    EXPECT_EQ(textOf(m, L"u"), L"7 4294967295");
    EXPECT_NE(m.putFloatArray(L"f", 3, floats), 0);
    // Floats are written with six decimals, so 0.5 becomes 0.500000, while an infinity is written
    // as a word and not as digits.
    EXPECT_EQ(textOf(m, L"f"), L"0.500000 2.000000 -inf");

    // One element is the scalar's text; the overloads are the same writers.
    EXPECT_NE(m.put(L"i", 1, ints), 0);
    // The shorter list replaces the whole earlier text "1 -2 3". This "1" is also the value that
    // the calls without elements must leave in place below.
    EXPECT_EQ(textOf(m, L"i"), L"1");
    EXPECT_NE(m.put(L"u", 1, ulongs), 0);
    EXPECT_EQ(textOf(m, L"u"), L"7");
    EXPECT_NE(m.put(L"f", 2, floats), 0);
    EXPECT_EQ(textOf(m, L"f"), L"0.500000 2.000000");

    // No elements, or none to read from: nothing is written and the key keeps its value.
    ConfigManagerTestAccess::setCacheValid(m, true);
    // Each of these four calls aims at key i, whatever its element type, so the one text check
    // after them covers all of them.
    EXPECT_EQ(m.putIntArray(L"i", 0, ints), 0);
    EXPECT_EQ(m.putULongArray(L"i", -1, ulongs), 0);
    EXPECT_EQ(m.putFloatArray(L"i", 0, floats), 0);
    EXPECT_EQ(m.putIntArray(L"i", 2, nullptr), 0);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    EXPECT_EQ(textOf(m, L"i"), L"1");

    // A write the engine refuses gives its 0 and still invalidates the cache.
    EXPECT_EQ(m.putIntArray(L"a=b", 3, ints), 0);
    // The refused key holds '=', which would end the key name early in an INI line. Unlike a call
    // without elements, this attempt does clear the flag.
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
}

TEST_F(ListValuesTest, ListsOfEveryTypeReadBackAsWritten) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, so its
    // negation would not be an int literal.
    const std::vector<int> ints = {0, -1, 2147483647, -2147483647 - 1, 42};
    const std::vector<ULong> ulongs = {0, 1, 4294967295u, 2147483648u};
    // These values survive six decimals. Something like 1e-7f would be written as 0.000000 and
    // could not compare equal after the round trip.
    const std::vector<float> floats = {0.5f, -0.001f, 1e10f, 123.25f,
                                       std::numeric_limits<float>::infinity()};
    // 2000 numbers from -5000000 up to 10830081 make a text of well over ten thousand characters,
    // so a reader or writer that cut long values would fail here.
    std::vector<int> many(2000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<int>(i * 7919) - 5000000;

    ASSERT_NE(m.put(L"i", static_cast<int>(ints.size()), ints.data()), 0);
    ASSERT_NE(m.put(L"u", static_cast<int>(ulongs.size()), ulongs.data()), 0);
    ASSERT_NE(m.put(L"f", static_cast<int>(floats.size()), floats.data()), 0);
    ASSERT_NE(m.putIntArray(L"many", static_cast<int>(many.size()), many.data()), 0);

    std::vector<int> i(ints.size());
    std::vector<ULong> u(ulongs.size());
    std::vector<float> f(floats.size());
    std::vector<int> back(many.size());
    int count = -1;
    // On success a reader returns the length of the value's text, not the number of elements: "1 2
    // 3" gives 5. The expected result is therefore measured from the stored text.
    const auto n = [&](const wchar_t* key) { return static_cast<int>(textOf(m, key).size()); };

    EXPECT_EQ(m.get(L"i", count, i.data(), static_cast<int>(i.size())), n(L"i"));
    EXPECT_EQ(count, static_cast<int>(ints.size()));
    EXPECT_EQ(i, ints);
    EXPECT_EQ(m.get(L"u", count, u.data(), static_cast<int>(u.size())), n(L"u"));
    EXPECT_EQ(count, static_cast<int>(ulongs.size()));
    EXPECT_EQ(u, ulongs);
    EXPECT_EQ(m.get(L"f", count, f.data(), static_cast<int>(f.size())), n(L"f"));
    EXPECT_EQ(count, static_cast<int>(floats.size()));
    EXPECT_EQ(f, floats);
    EXPECT_EQ(m.getIntArray(L"many", &count, back.data(), static_cast<int>(back.size())),
              n(L"many"));
    EXPECT_EQ(count, static_cast<int>(many.size()));
    EXPECT_EQ(back, many);
}

enum class Reader { Int, Unsigned, Float };

const char* nameOf(Reader r) {
    return r == Reader::Int ? "int" : r == Reader::Unsigned ? "unsigned" : "float";
}

// How the three readers differ on the same texts. Capacity kCount reads with null values.
constexpr int kCount = -100;
// More slots than any row fills, so a write beyond the expected values shows up as a changed slot.
constexpr int kSlots = 8;
constexpr int kUnset = -77;           // what every slot holds before the read
// The unsigned reader needs its own marker because -77 cannot be held in an unsigned slot. It must
// differ from every value in the rows.
constexpr ULong kUnsetULong = 777777; // the same for the unsigned reader

// One table drives all three readers. The int and float readers stop once capacity is reached, so
// they never see what follows: "0x10 0x20" as int stores 0 and succeeds with capacity 1, but fails
// at the 'x' with capacity 2. The unsigned reader parses on to the end whatever the capacity,
// storing only what fits. That is why "abc" with capacity 0 gives 3 from the int reader and 0 from
// the unsigned one.
TEST_F(ListValuesTest, ReadersDifferOnCapacityCountingAndFailure) {
    struct Row {
        const char* text; // as written in the file; quotes keep blanks at the ends
        Reader reader;
        // Zero and negative capacities come with a real buffer and store nothing. They are
        // distinct from kCount, where the buffer is null and the int and float readers do parse
        // the whole text.
        int capacity;
        // The full text length on success, even if capacity cut the list short, and 0 on failure.
        // Quotes do not count: "1 2 " in quotes gives 4.
        int result;
        // After a failure the int and float readers report 0, while the unsigned reader reports
        // the numbers before the bad spot: "1 2 x" gives 2. Values stored before the failure stay
        // in the buffer in either case.
        int count;
        std::vector<double> stored; // the first slots after the read; the rest stay unset
    } const rows[] = {
        {"1 2 3", Reader::Int, kCount, 5, 3, {}},
        {"1 2 3", Reader::Unsigned, kCount, 5, 3, {}},
        {"1 2 3", Reader::Float, kCount, 5, 3, {}},
        {"1 2 3", Reader::Int, 2, 5, 2, {1, 2}},
        {"1 2 3", Reader::Float, 2, 5, 2, {1, 2}},
        {"1 2 3", Reader::Unsigned, 2, 5, 3, {1, 2}},
        {"1 2 x", Reader::Int, 8, 0, 0, {1, 2}},
        {"1 2 x", Reader::Float, 8, 0, 0, {1, 2}},
        {"1 2 x", Reader::Unsigned, 8, 0, 2, {1, 2}},
        {"1 2 x", Reader::Int, kCount, 0, 0, {}},
        {"1 2 x", Reader::Unsigned, kCount, 0, 2, {}},
        {"\"1 2 \"", Reader::Int, 8, 0, 0, {1, 2}},
        {"\"1 2 \"", Reader::Float, 8, 0, 0, {1, 2}},
        {"\"1 2 \"", Reader::Int, 2, 4, 2, {1, 2}},
        {"\"1 2 \"", Reader::Float, 2, 4, 2, {1, 2}},
        {"\"1 2 \"", Reader::Unsigned, 8, 4, 2, {1, 2}},
        {"\"1 2 \"", Reader::Unsigned, 2, 4, 2, {1, 2}},
        {"1-2", Reader::Int, 8, 3, 2, {1, -2}},
        {"1-2", Reader::Float, 8, 3, 2, {1, -2}},
        {"1-2", Reader::Unsigned, 8, 0, 0, {}},
        {"0x10 0x20", Reader::Unsigned, 8, 9, 2, {16, 32}},
        {"0x10 0x20", Reader::Int, kCount, 0, 0, {}},
        {"0x10 0x20", Reader::Int, 2, 0, 0, {0}},
        {"0x10 0x20", Reader::Int, 1, 9, 1, {0}},
        {"0x 5", Reader::Unsigned, 8, 4, 1, {5}}, // wcstoul skips the blank after the prefix
        {"abc", Reader::Int, 0, 3, 0, {}},
        {"abc", Reader::Float, 0, 3, 0, {}},
        {"abc", Reader::Unsigned, 0, 0, 0, {}},
        {"1 2", Reader::Unsigned, 0, 3, 2, {}},
        {"1 2", Reader::Unsigned, -5, 3, 2, {}},
        {"1 2", Reader::Int, -5, 3, 0, {}},
        {"\"   \"", Reader::Int, 8, 0, 0, {}},
        {"\"   \"", Reader::Float, kCount, 0, 0, {}},
        {"\"   \"", Reader::Float, 0, 3, 0, {}},
        {"\"   \"", Reader::Unsigned, 8, 3, 0, {}},
        {"\" 1\t2  3 \"", Reader::Unsigned, 8, 8, 3, {1, 2, 3}},
        {"1.5 2.5e1 -0.25", Reader::Float, 8, 15, 3, {1.5, 25, -0.25}},
        {"4294967296 -1 007", Reader::Unsigned, 8, 17, 3, {4294967295.0, 4294967295.0, 7}},
        {"99999999999 -99999999999", Reader::Int, 8, 24, 2, {2147483647, -2147483648.0}},
        {"", Reader::Int, 8, 0, 0, {}},
        {"", Reader::Unsigned, 8, 0, 0, {}},
        {"", Reader::Float, kCount, 0, 0, {}},
    };
    // The file is written as raw text, not through the manager, so quotes, tabs and malformed
    // lists reach the readers as the rows spell them. Each row has its own key, k0, k1 and so on.
    std::string file = "[S]\n";
    for (std::size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r)
        file += "k" + std::to_string(r) + "=" + rows[r].text + "\n";
    write(L"a.ini", file);
    ExposedManager m = managerOn(L"a.ini", L"S");

    for (std::size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(std::string(row.text) + ", " + nameOf(row.reader) + " reader, capacity " +
                     (row.capacity == kCount ? std::string("none") : std::to_string(row.capacity)));
        const std::wstring key = L"k" + std::to_wstring(r);
        const bool counting = row.capacity == kCount;
        // kCount is only a marker of this table and must not reach a reader; a row such as -5 is
        // passed on unchanged.
        const int capacity = counting ? 0 : row.capacity;
        std::vector<double> slots(kSlots, kUnset);
        // Starting from -1 proves that the reader sets the count itself, also when the right count
        // is 0.
        int count = -1;
        int result = 0;
        switch (row.reader) {
        case Reader::Int: {
            std::vector<int> v(kSlots, kUnset);
            result = m.getIntArray(key.c_str(), &count, counting ? nullptr : v.data(), capacity);
            slots.assign(v.begin(), v.end());
            break;
        }
        case Reader::Unsigned: {
            std::vector<ULong> v(kSlots, kUnsetULong);
            result = m.getULongArray(key.c_str(), &count, counting ? nullptr : v.data(), capacity);
            // Translates the unsigned marker to kUnset, so that one expected list serves all
            // readers.
            for (int s = 0; s < kSlots; ++s)
                slots[s] = v[s] == kUnsetULong ? kUnset : static_cast<double>(v[s]);
            break;
        }
        case Reader::Float: {
            std::vector<float> v(kSlots, static_cast<float>(kUnset));
            result = m.getFloatArray(key.c_str(), &count, counting ? nullptr : v.data(), capacity);
            slots.assign(v.begin(), v.end());
            break;
        }
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(count, row.count);
        std::vector<double> expected = row.stored;
        // Pads the row's values with the marker: {1, 2} becomes 1, 2 and six times -77. Comparing
        // all eight slots thus also checks that nothing was stored past the capacity.
        expected.resize(kSlots, kUnset);
        EXPECT_EQ(slots, expected);
    }
}

// The count pointer is optional. Checking the last slot is enough, since 6 lands there only if the
// two numbers before it were parsed.
TEST_F(ListValuesTest, ReadersWithoutACountDestinationStillReadAndStore) {
    write(L"a.ini", "[S]\nk=4 5 6\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    int i[3] = {};
    ULong u[3] = {};
    float f[3] = {};
    EXPECT_EQ(m.getIntArray(L"k", nullptr, i, 3), 5);
    EXPECT_EQ(m.getULongArray(L"k", nullptr, u, 3), 5);
    EXPECT_EQ(m.getFloatArray(L"k", nullptr, f, 3), 5);
    EXPECT_EQ(i[2], 6);
    EXPECT_EQ(u[2], 6u);
    EXPECT_EQ(f[2], 6.0f);
    // With both pointers null the call still returns the text length.
    EXPECT_EQ(m.getULongArray(L"k", nullptr, nullptr, 0), 5);
}

TEST_F(ListValuesTest, WithoutASectionNothingIsReadWrittenOrInvalidated) {
    write(L"a.ini", "[S]\nk=1 2 3\n");
    const std::string before = bytesOf(L"a.ini");
    ExposedManager m = managerOn(L"a.ini", L"S");
    // Drops the section that managerOn selected. The flag is set only afterwards, so that changing
    // the section cannot affect what is checked.
    m.setSection(nullptr);
    ConfigManagerTestAccess::setCacheValid(m, true);

    int count = -1;
    int i[3] = {9, 9, 9};
    ULong u[3] = {9, 9, 9};
    float f[3] = {9, 9, 9};
    EXPECT_EQ(m.getIntArray(L"k", &count, i, 3), 0);
    EXPECT_EQ(count, 0);
    // Reset before each read; otherwise the 0 left by the previous reader would satisfy the next
    // check.
    count = -1;
    EXPECT_EQ(m.get(L"k", count, u, 3), 0);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(m.getFloatArray(L"k", &count, f, 3), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(i[0], 9);
    EXPECT_EQ(u[0], 9u);
    EXPECT_EQ(f[0], 9.0f);

    // The arrays still hold nines, so a write that got through would change "1 2 3" and show in
    // the byte comparison.
    EXPECT_EQ(m.putIntArray(L"k", 3, i), 0);
    EXPECT_EQ(m.putULongArray(L"k", 3, u), 0);
    EXPECT_EQ(m.put(L"k", 3, f), 0);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    EXPECT_EQ(bytesOf(L"a.ini"), before);

    // An absent key with a section reads as nothing: 0 with count 0.
    m.setSection(L"S");
    count = -1;
    EXPECT_EQ(m.getFloatArray(L"absent", &count, f, 3), 0);
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace tarvo_test
