// String values on real files: the three read forms and the length query, fixed buffers that
// fit exactly or overflow, puts of empty and null values and null keys, the flush, reads and
// puts without a current section, and the write convention when the engine refuses a write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ManagerTestEnv.h"

namespace tarvo_test {
namespace {

class StringValuesTest : public ManagerTest {};

constexpr wchar_t kSentinel = L'#';

TEST_F(StringValuesTest, WrittenValueReadsBackInEveryForm) {
    ExposedManager m = managerOn(L"a.ini", L"Directories");
    ASSERT_NE(m.putString(L"Scenes", L"scenes/demo"), 0);
    ASSERT_NE(m.put(L"Other", L"x y"), 0); // put with text is putString

    wchar_t buffer[32];
    EXPECT_EQ(m.getString(L"Scenes", buffer, 32), 11);
    EXPECT_STREQ(buffer, L"scenes/demo");
    EXPECT_EQ(m.getString(L"SCENES", buffer, 32), 11); // keys match without regard to case

    WStr str(L"old");
    EXPECT_EQ(m.getString(L"Scenes", str), 11);
    EXPECT_STREQ(str.data(), L"scenes/demo");
    EXPECT_EQ(m.get(L"Other", str), 3);
    EXPECT_STREQ(str.data(), L"x y");

    // The length query exactly as callers write it, then a buffer of that size.
    int length = -1;
    EXPECT_EQ(m.get(L"Scenes", length, nullptr, 0), 0);
    ASSERT_GE(length, 12); // the value and its terminator
    std::vector<wchar_t> sized(static_cast<std::size_t>(length), kSentinel);
    EXPECT_EQ(m.get(L"Scenes", length, sized.data(), length), 11);
    EXPECT_EQ(length, 0); // a read with a buffer leaves the length at 0
    EXPECT_STREQ(sized.data(), L"scenes/demo");

    // The same through the writable-buffer overload with a null buffer.
    wchar_t* none = nullptr;
    length = -1;
    EXPECT_EQ(m.get(L"Other", length, none, 0), 0);
    EXPECT_GE(length, 4);

    // Another manager on the same file sees the value at once: the put was flushed.
    ExposedManager other = managerOn(L"a.ini", L"directories");
    EXPECT_EQ(other.getString(L"scenes", buffer, 32), 11);
}

TEST_F(StringValuesTest, AbsentKeyAndEmptyValue) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    ASSERT_NE(m.putString(L"empty", L""), 0);

    for (const wchar_t* key : {L"absent", L"empty"}) {
        wchar_t buffer[8] = {L'x', L'y', 0};
        EXPECT_EQ(m.getString(key, buffer, 8), 0) << Narrow(key);
        EXPECT_STREQ(buffer, L"");
        WStr str(L"old");
        EXPECT_EQ(m.getString(key, str), 0);
        EXPECT_STREQ(str.data(), L""); // emptied, with a section set
        int length = 0;
        m.get(key, length, nullptr, 0);
        EXPECT_GE(length, 1) << Narrow(key);
    }
    EXPECT_EQ(m.keyExists(L"empty"), 1); // an empty value is still a key
    EXPECT_EQ(m.keyExists(L"absent"), 0);

    // A missing file reads like an absent key and is not created by reading.
    ExposedManager missing = managerOn(L"missing.ini", L"S");
    wchar_t buffer[4] = {L'x', 0};
    EXPECT_EQ(missing.getString(L"k", buffer, 4), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_FALSE(exists(L"missing.ini"));
}

// Fixed buffers around the value's size; the cell after the given size must stay untouched.
TEST_F(StringValuesTest, FixedBufferSizes) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    ASSERT_NE(m.putString(L"k", L"abcdef"), 0);
    struct Row {
        int size;
        int count;
        const wchar_t* text; // null: the buffer is left as it was
    };
    const Row rows[] = {
        {16, 6, L"abcdef"}, {7, 6, L"abcdef"},                   // exact fit
        {6, 5, L"abcde"},   {2, 1, L"a"},                        // one short, and cut hard
        {1, 0, L""},        {0, 0, nullptr},   {-1, 0, nullptr}, // sizes below 1 touch nothing
    };
    for (const Row& row : rows) {
        wchar_t buffer[20];
        std::fill(std::begin(buffer), std::end(buffer), kSentinel);
        EXPECT_EQ(m.getString(L"k", buffer, row.size), row.count) << "size " << row.size;
        if (row.text) {
            EXPECT_EQ(std::wstring(buffer), row.text) << "size " << row.size;
            EXPECT_EQ(buffer[row.size], kSentinel) << "size " << row.size;
        } else {
            EXPECT_EQ(buffer[0], kSentinel) << "size " << row.size;
        }
    }
    // The length query sizes a buffer that holds the whole value.
    int length = 0;
    m.get(L"k", length, nullptr, 0);
    std::vector<wchar_t> exact(static_cast<std::size_t>(length) + 1, kSentinel);
    EXPECT_EQ(m.getString(L"k", exact.data(), length), 6);
    EXPECT_STREQ(exact.data(), L"abcdef");
    EXPECT_EQ(exact[static_cast<std::size_t>(length)], kSentinel);

    // A long value survives the round trip through a string whole.
    const std::wstring longValue(5000, L'v');
    ASSERT_NE(m.putString(L"long", longValue.c_str()), 0);
    WStr str;
    EXPECT_EQ(m.getString(L"long", str), 5000);
    EXPECT_EQ(std::wstring(str.data()), longValue);
}

TEST_F(StringValuesTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    ASSERT_NE(m.putString(L"a", L"1"), 0);
    ASSERT_NE(m.putString(L"b", L"2"), 0);
    m.setSection(L"Keep");
    ASSERT_NE(m.putString(L"c", L"3"), 0);

    m.setSection(L"S");
    EXPECT_NE(m.putString(L"a", nullptr), 0);
    EXPECT_EQ(m.keyExists(L"a"), 0);
    EXPECT_EQ(m.keyExists(L"b"), 1);

    EXPECT_NE(m.putString(nullptr, L"ignored"), 0);
    EXPECT_EQ(m.sectionExists(L"S"), 0);
    EXPECT_EQ(m.sectionExists(L"Keep"), 1);
    m.setSection(L"Keep");
    wchar_t buffer[4];
    EXPECT_EQ(m.getString(L"c", buffer, 4), 1);
}

TEST_F(StringValuesTest, NullKeyReadsTheKeyList) {
    ExposedManager m = managerOn(L"a.ini", L"S");
    m.putString(L"k1", L"v");
    m.putString(L"k2", L"v");
    wchar_t buffer[16];
    EXPECT_EQ(m.getString(nullptr, buffer, 16), 6);
    EXPECT_EQ(std::wstring(buffer, 7), std::wstring(L"k1\0k2\0\0", 7));
}

TEST_F(StringValuesTest, WithoutSectionNothingIsReadOrWritten) {
    write(L"a.ini", "[S]\nk=value\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    m.sectionExists(L"S");
    ASSERT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    m.setSection(nullptr); // "S" stays in the manager but is not current
    const std::string bytes = bytesOf(L"a.ini");

    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), kSentinel);
    EXPECT_EQ(m.getString(L"k", buffer, 8), 0);
    EXPECT_EQ(buffer[0], kSentinel);
    WStr str(L"old");
    EXPECT_EQ(m.getString(L"k", str), 0);
    EXPECT_STREQ(str.data(), L"old");
    int length = 5;
    EXPECT_EQ(m.get(L"k", length, nullptr, 0), 0);
    EXPECT_EQ(length, 0);
    length = 5;
    EXPECT_EQ(m.get(L"k", length, buffer, 8), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], kSentinel);

    EXPECT_EQ(m.putString(L"k", L"new"), 0);
    EXPECT_EQ(m.put(L"k", L"new"), 0);
    EXPECT_EQ(m.putString(L"k", nullptr), 0);
    EXPECT_EQ(m.putString(nullptr, nullptr), 0);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m)); // not even the cache flag changes
    EXPECT_EQ(bytesOf(L"a.ini"), bytes);

    // Without a section nothing is created either; the flush needs no section.
    ExposedManager fresh(L"C", L"P", 0);
    fresh.setIniFile(path(L"new.ini").c_str());
    EXPECT_EQ(fresh.putString(L"k", L"v"), 0);
    fresh.flushIniFile();
    EXPECT_FALSE(exists(L"new.ini"));
}

// The engine refuses a value with a line break. The write convention has cleared the cache
// flag before the write, so the section-name cache is read again; the file stays as it was.
TEST_F(StringValuesTest, RefusedWriteStillInvalidatesTheCache) {
    write(L"a.ini", "[S]\nk=1\n");
    ExposedManager m = managerOn(L"a.ini", L"S");
    EXPECT_EQ(m.sectionExists(L"Added"), 0);     // fills the cache
    write(L"a.ini", "[S]\nk=1\n[Added]\nx=1\n"); // a change behind the manager's back
    EXPECT_EQ(m.sectionExists(L"Added"), 0);     // still answered from the cache
    const std::string bytes = bytesOf(L"a.ini");

    for (const wchar_t* value : {L"a\nb", L"a\r\n[Injected]\r\nz=1"}) {
        ASSERT_EQ(m.sectionExists(L"S"), 1);
        ASSERT_TRUE(ConfigManagerTestAccess::cacheValid(m));
        EXPECT_EQ(m.putString(L"k", value), 0);
        EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
        EXPECT_EQ(bytesOf(L"a.ini"), bytes);
    }
    EXPECT_EQ(m.sectionExists(L"Added"), 1);
    EXPECT_EQ(m.sectionExists(L"Injected"), 0);
    wchar_t buffer[8];
    EXPECT_EQ(m.getString(L"k", buffer, 8), 1);
    EXPECT_STREQ(buffer, L"1");
}

TEST_F(StringValuesTest, FailedWriteToAMissingFolder) {
    ExposedManager m = managerOn(L"no/such/folder/a.ini", L"S");
    m.sectionExists(L"S");
    EXPECT_EQ(m.putString(L"k", L"v"), 0);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));
    EXPECT_FALSE(exists(L"no"));
}

TEST_F(StringValuesTest, SectionCarriesOverToTheNewFile) {
    ExposedManager m = managerOn(L"a.ini", L"Shared");
    ASSERT_NE(m.putString(L"k", L"in a"), 0);
    m.setIniFile(path(L"b.ini").c_str());
    ASSERT_NE(m.putString(L"k", L"in b"), 0);

    WStr str;
    EXPECT_EQ(m.getString(L"k", str), 4);
    EXPECT_STREQ(str.data(), L"in b");
    m.setIniFile(path(L"a.ini").c_str());
    EXPECT_EQ(m.getString(L"k", str), 4);
    EXPECT_STREQ(str.data(), L"in a");
}

} // namespace
} // namespace tarvo_test
