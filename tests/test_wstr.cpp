// WStr: every operation, null and empty texts, growth of formatted text, and failed storage.
#include <gtest/gtest.h>

#include <cwchar>
#include <new>
#include <string>

#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tarvoutil/WStr.h"

namespace {

namespace seam = TarvoSDK::Util::MemoryTesting;

// Resets the allocation seam on both sides of each test, since its failure plan, report count and
// out-of-memory mode outlive the test that changed them. FailedStorageKeepsThePreviousText, for
// one, ends with the returning hook still switched on.
class WStrTest : public testing::Test {
protected:
    void SetUp() override { seam::Reset(); }
    void TearDown() override { seam::Reset(); }
};

// Stops at the first NUL, so equal texts do not prove that Length() is right; tests that care
// check the length as well. data() must not be null here.
std::wstring textOf(const WStr& s) {
    return std::wstring(s.data());
}

TEST_F(WStrTest, ConstructionFromNothingNullTextAndCopies) {
    const WStr empty;
    const WStr fromNull(static_cast<const wchar_t*>(nullptr));
    const WStr fromEmpty(L"");
    // The three ways to get an empty string must look the same from outside: data() points to a
    // terminator instead of being null.
    for (const WStr* s : {&empty, &fromNull, &fromEmpty}) {
        ASSERT_NE(s->data(), nullptr);
        EXPECT_EQ(s->data()[0], L'\0');
        EXPECT_EQ(s->Length(), 0);
        EXPECT_FALSE(*s != 0);
        EXPECT_EQ(static_cast<const wchar_t*>(*s), s->data());
    }
    const WStr text(L"Tarvo \u00E4\u20AC");
    // Five letters, a blank and two characters that take one wchar_t each, whether wchar_t has 16
    // or 32 bits.
    EXPECT_EQ(text.Length(), 8);
    EXPECT_TRUE(text != 0);
    EXPECT_FALSE(text != 8); // the comparison is with the length
    const WStr copy(text);   // NOLINT(performance-unnecessary-copy-initialization): under test
    EXPECT_EQ(textOf(copy), L"Tarvo \u00E4\u20AC");
    // Different pointers show that the copy has its own block, so writing into one string cannot
    // change the other.
    EXPECT_NE(copy.data(), text.data());
    WStr moved(WStr(L"moved"));
    EXPECT_EQ(textOf(moved), L"moved");
}

TEST_F(WStrTest, Assignment) {
    WStr s(L"first");
    s = L"a longer second text";
    EXPECT_EQ(textOf(s), L"a longer second text");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(s.Length(), 0);
    s = WStr(L"from a string");
    EXPECT_EQ(textOf(s), L"from a string");
    // Both sides are the same object here. An assignment that released its block before copying
    // would lose the text.
    const WStr& self = s;
    s = self;
    EXPECT_EQ(textOf(s), L"from a string");
    // Part of its own text.
    s = s.data() + 5;
    // The source skipped the five characters of "from " and pointed into the string's own block,
    // so it had to be read before that block was overwritten or released.
    EXPECT_EQ(textOf(s), L"a string");
    WStr other(L"other");
    other = static_cast<WStr&&>(s);
    EXPECT_EQ(textOf(other), L"a string");
}

TEST_F(WStrTest, AppendGrowsAndAcceptsItself) {
    WStr s;
    s += WStr();
    EXPECT_EQ(s.Length(), 0);
    std::wstring expected;
    for (int i = 0; i < 1000; ++i) {
        s += WStr(L"ab");
        expected += L"ab";
    }
    EXPECT_EQ(s.Length(), 2000);
    EXPECT_EQ(textOf(s), expected);
    WStr twice(L"xyz");
    // Source and target share one block, so growing must not release the old block before its text
    // is copied. The length goes from 3 to 6 and then to 12.
    twice += twice;
    EXPECT_EQ(textOf(twice), L"xyzxyz");
    twice += twice; // now within capacity or not: either way the same text
    EXPECT_EQ(textOf(twice), L"xyzxyzxyzxyz");
}

TEST_F(WStrTest, IndexingReadsAndWrites) {
    WStr s(L"abc");
    // An index equal to the length is valid and reads the terminator, which is also why index 0
    // works on an empty string below.
    EXPECT_EQ(s[0], L'a');
    EXPECT_EQ(s[3], L'\0');
    s[1] = L'X';
    EXPECT_EQ(textOf(s), L"aXc");
    const WStr& constant = s;
    EXPECT_EQ(constant[2], L'c');
    WStr empty;
    EXPECT_EQ(empty[0], L'\0');
    const WStr constEmpty;
    EXPECT_EQ(constEmpty[0], L'\0');
}

TEST_F(WStrTest, RemoveDeletesOneCharacter) {
    const struct {
        const wchar_t* text;
        int index;
        const wchar_t* expected;
    } cases[] = {
        {L"abcd", 0, L"bcd"},  {L"abcd", 2, L"abd"},   {L"abcd", 3, L"abc"},
        {L"abcd", 4, L"abcd"}, {L"abcd", -1, L"abcd"}, {L"abcd", 1 << 30, L"abcd"},
        {L"a", 0, L""},        {L"", 0, L""},
    };
    // Only an index from 0 to length - 1 removes something. For "abcd", 4 is the place of the
    // terminator, and -1 and 1 << 30 lie outside the text, so all three leave it alone.
    for (const auto& c : cases) {
        WStr s(c.text);
        s.remove(c.index);
        EXPECT_EQ(textOf(s), c.expected);
        EXPECT_EQ(s.Length(), static_cast<int>(std::wcslen(c.expected)));
    }
    WStr never;
    never.remove(0);
    EXPECT_EQ(never.Length(), 0);
}

TEST_F(WStrTest, DataForWriteTakesTheTextWrittenThere) {
    WStr s(L"old contents");
    wchar_t* buffer = s.dataForWrite(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], L'\0'); // starts empty
    std::wcscpy(buffer, L"new");
    // Nothing tells the string how much was written, so Length() has to find it in the buffer: 3
    // here, although there was room for 10.
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(textOf(s), L"new");

    // All n characters, without a terminator of the caller's.
    buffer = s.dataForWrite(5);
    std::wmemcpy(buffer, L"12345", 5); // NOLINT(bugprone-not-null-terminated-result): on purpose
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(textOf(s), L"12345");
    // The append must start at the length found in the buffer, 5, and not at one remembered from
    // before the write.
    s += WStr(L"6");
    EXPECT_EQ(textOf(s), L"123456");

    // Larger than before, zero and negative sizes.
    buffer = s.dataForWrite(5000);
    std::wstring big(5000, L'q');
    std::wmemcpy(buffer, big.c_str(), 5000);
    EXPECT_EQ(s.Length(), 5000);
    buffer = s.dataForWrite(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(s.Length(), 0);
    WStr fresh;
    buffer = fresh.dataForWrite(-3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(fresh.Length(), 0);
    // A copy made right after writing has the written text.
    buffer = fresh.dataForWrite(4);
    std::wcscpy(buffer, L"ab");
    const WStr copy(fresh);
    EXPECT_EQ(textOf(copy), L"ab");
}

TEST_F(WStrTest, PrintfReplacesTheContentsWithTextOfAnyLength) {
    WStr s(L"previous");
    // Three characters for -12, one for x, one for 7 and the two dashes make 7.
    EXPECT_EQ(s.printf(L"%d-%ls-%u", -12, L"x", 7u), 7);
    EXPECT_EQ(textOf(s), L"-12-x-7");
    // Far beyond any first guess of the size.
    const std::wstring big(200000, L'z');
    EXPECT_EQ(s.printf(L"[%ls]", big.c_str()), 200002);
    EXPECT_EQ(s.Length(), 200002);
    EXPECT_EQ(textOf(s), L"[" + big + L"]");
    // The star takes 100000 as the field width, so 5 is padded on the left with blanks and stands
    // at index 99999.
    EXPECT_EQ(s.printf_l(L"%*d", GetCNumericLocale(), 100000, 5), 100000);
    EXPECT_EQ(s[99999], L'5');
    EXPECT_EQ(s.printf(L""), 0);
    EXPECT_EQ(s.Length(), 0);
    // A NUL produced by the format ends the text.
    EXPECT_EQ(s.printf(L"ab%lccd", L'\0'), 2);
    EXPECT_EQ(textOf(s), L"ab");
}

TEST_F(WStrTest, PrintfWithoutAUsableFormatEmptiesTheString) {
    WStr s(L"previous");
    // A null format empties the string, whereas failed storage keeps the old text (see
    // FailedStorageKeepsThePreviousText).
    EXPECT_EQ(s.printf(nullptr), -1);
    EXPECT_EQ(s.Length(), 0);
    s = L"previous";
    EXPECT_EQ(s.printf_l(nullptr, GetCNumericLocale()), -1);
    EXPECT_EQ(s.Length(), 0);
    ASSERT_NE(s.data(), nullptr);
}

TEST_F(WStrTest, StorageComesFromThePlatformHeap) {
    const auto before = seam::AllocationCount();
    WStr s(L"text");
    EXPECT_EQ(seam::AllocationCount(), before + 1);
    WStr* onHeap = new WStr(L"x"); // TarvoHeapOperators: the object itself too
    // Two more blocks, one for the WStr object and one for its text. The string s above added only
    // one, because the object itself is on the stack.
    EXPECT_EQ(seam::AllocationCount(), before + 3);
    delete onHeap;
}

TEST_F(WStrTest, FailedStorageKeepsThePreviousText) {
    WStr s(L"kept");
    seam::FailAllocations(0, 1);
    EXPECT_THROW(s = L"a text that needs a new block", std::bad_alloc);
    EXPECT_EQ(textOf(s), L"kept");
    EXPECT_EQ(seam::OutOfMemoryReports(), 1u);

    // Also when the hook returns: a string without storage cannot pretend to have grown.
    seam::SetOutOfMemoryReturns(true);
    // Arms four failures, one for each of the four throwing expressions that follow. With the one
    // before, that makes the five reports checked at the end.
    seam::FailAllocations(0, 4);
    EXPECT_THROW(s += WStr(L" and a tail that does not fit"), std::bad_alloc);
    EXPECT_EQ(textOf(s), L"kept");
    EXPECT_THROW(s.dataForWrite(1000), std::bad_alloc);
    EXPECT_EQ(textOf(s), L"kept");
    EXPECT_THROW(s.printf(L"%ls", L"a formatted text longer than kept"), std::bad_alloc);
    EXPECT_EQ(textOf(s), L"kept");
    EXPECT_THROW(WStr(L"copy"), std::bad_alloc);
    EXPECT_EQ(seam::OutOfMemoryReports(), 5u);

    // Text that fits the block needs no storage.
    s = L"ok";
    EXPECT_EQ(textOf(s), L"ok");
}

} // namespace
