// TarvoSDK::Array: growth, reuse of storage, copies and failed allocations.
#include <gtest/gtest.h>

#include <cwchar>
#include <new>
#include <vector>

#include "tarvoutil/Array.h"
#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tarvoutil/WStr.h"

using TarvoSDK::Array;
namespace seam = TarvoSDK::Util::MemoryTesting;

namespace {

class ArrayTest : public testing::Test {
protected:
    void SetUp() override { seam::Reset(); }
    void TearDown() override { seam::Reset(); }
};

Array<wchar_t> charsOf(const wchar_t* text) {
    Array<wchar_t> a;
    for (const wchar_t* p = text; *p; ++p)
        a.Append(*p);
    return a;
}

std::wstring textOf(const Array<wchar_t>& a) {
    return std::wstring(a.Data(), static_cast<std::size_t>(a.LengthUsed()));
}

TEST_F(ArrayTest, EmptyArrayHoldsNothing) {
    Array<wchar_t> a;
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.LengthReserved(), 0u);
    EXPECT_EQ(a.LengthUsed(), 0u);
    EXPECT_EQ(a.GrowthLength(), 8u);
}

TEST_F(ArrayTest, AppendGrowsByHalfOrGrowthLength) {
    Array<WStr> a;
    std::vector<TarvoSDK::ArrayLength> reservedAfter;
    TarvoSDK::ArrayLength last = 0;
    for (int i = 1; i <= 121; ++i) {
        ASSERT_TRUE(a.Append(WStr(L"x")));
        if (a.LengthReserved() != last) {
            reservedAfter.push_back(a.LengthReserved());
            last = a.LengthReserved();
            // The array grows exactly at the appends that find it full.
            EXPECT_TRUE(i == 1 || i == 9 || i == 17 || i == 25 || i == 37 || i == 55 || i == 82)
                << "grew at append " << i;
        }
    }
    EXPECT_EQ(reservedAfter, (std::vector<TarvoSDK::ArrayLength>{8, 16, 24, 36, 54, 81, 121}));
    EXPECT_EQ(a.LengthUsed(), 121u);
}

TEST_F(ArrayTest, EmptyingKeepsTheBlockAndAppendsRefillIt) {
    Array<WStr> names;
    for (const wchar_t* n : {L"a", L"b", L"c", L"d", L"e"})
        names.Append(WStr(n));
    const WStr* block = names.Data();
    ASSERT_TRUE(names.SetLengthUsed(0, WStr()));
    EXPECT_EQ(names.LengthUsed(), 0u);
    EXPECT_EQ(names.LengthReserved(), 8u);
    EXPECT_EQ(names.Data(), block);

    const WStr x(L"x");
    const WStr y(L"y");
    const WStr z(L"z");
    const auto before = seam::AllocationCount();
    names.Append(x);
    names.Append(y);
    names.Append(z);
    // Three copies of short strings need their own text blocks, but the array itself no new
    // block: three allocations, not four.
    EXPECT_EQ(seam::AllocationCount() - before, 3u);
    EXPECT_EQ(names.Data(), block);
    EXPECT_STREQ(names[2].data(), L"z");
}

TEST_F(ArrayTest, SetLengthUsedWithZeroFillOnEmptyBuffer) {
    Array<wchar_t> a;
    ASSERT_TRUE(a.SetLengthUsed(10, L'\0'));
    EXPECT_EQ(a.LengthReserved(), 18u);
    EXPECT_EQ(a.LengthUsed(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a[static_cast<TarvoSDK::ArrayLength>(i)], L'\0');

    Array<wchar_t> b;
    ASSERT_TRUE(b.SetLengthUsed(20, L'\0'));
    EXPECT_EQ(b.LengthReserved(), 30u);
}

TEST_F(ArrayTest, SetLengthUsedFillsAndDestroys) {
    Array<WStr> a;
    ASSERT_TRUE(a.SetLengthUsed(3, WStr(L"f")));
    EXPECT_EQ(a.LengthUsed(), 3u);
    EXPECT_STREQ(a[2].data(), L"f");
    ASSERT_TRUE(a.SetLengthUsed(1, WStr()));
    EXPECT_EQ(a.LengthUsed(), 1u);
    EXPECT_EQ(a.LengthReserved(), 11u);
}

TEST_F(ArrayTest, CopyConstructionReservesExactlyTheSourceLength) {
    Array<wchar_t> empty;
    const auto before = seam::AllocationCount();
    Array<wchar_t> emptyCopy(empty);
    EXPECT_EQ(seam::AllocationCount(), before);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
    EXPECT_EQ(emptyCopy.LengthReserved(), 0u);
    EXPECT_EQ(emptyCopy.LengthUsed(), 0u);

    Array<wchar_t> source(5);
    for (wchar_t c : {L'a', L'b', L'c'})
        source.Append(c);
    Array<wchar_t> copy(source);
    EXPECT_EQ(copy.LengthReserved(), 3u);
    EXPECT_EQ(copy.LengthUsed(), 3u);
    EXPECT_EQ(copy.GrowthLength(), 5u);
    EXPECT_EQ(textOf(copy), L"abc");
    EXPECT_NE(copy.Data(), source.Data());
}

TEST_F(ArrayTest, CopyAssignmentReusesABlockThatIsLargeEnough) {
    Array<wchar_t> target(3);
    ASSERT_TRUE(target.SetLengthReserved(10));
    for (wchar_t c : {L'1', L'2', L'3', L'4', L'5', L'6', L'7'})
        target.Append(c);
    const wchar_t* block = target.Data();
    const Array<wchar_t> three = charsOf(L"abc");
    target = three;
    EXPECT_EQ(target.Data(), block);
    EXPECT_EQ(target.LengthReserved(), 10u);
    EXPECT_EQ(target.LengthUsed(), 3u);
    EXPECT_EQ(target.GrowthLength(), 3u);
    EXPECT_EQ(textOf(target), L"abc");

    const Array<wchar_t> twelve = charsOf(L"abcdefghijkl");
    target = twelve;
    EXPECT_EQ(target.LengthReserved(), 12u);
    EXPECT_EQ(target.LengthUsed(), 12u);
    EXPECT_EQ(textOf(target), L"abcdefghijkl");

    const auto& same = target; // through a reference, which the compiler does not flag
    target = same;             // self-assignment changes nothing
    EXPECT_EQ(textOf(target), L"abcdefghijkl");
}

TEST_F(ArrayTest, SetLengthReservedRules) {
    Array<WStr> a;
    for (const wchar_t* n : {L"a", L"b", L"c", L"d"})
        a.Append(WStr(n));
    const WStr* block = a.Data();
    ASSERT_TRUE(a.SetLengthReserved(8)); // the current reserved length: nothing happens
    EXPECT_EQ(a.Data(), block);

    ASSERT_TRUE(a.SetLengthReserved(2)); // below the used length: the first two stay
    EXPECT_EQ(a.LengthReserved(), 2u);
    EXPECT_EQ(a.LengthUsed(), 2u);
    EXPECT_STREQ(a[1].data(), L"b");

    ASSERT_TRUE(a.SetLengthReserved(0));
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.LengthReserved(), 0u);
    EXPECT_EQ(a.LengthUsed(), 0u);
}

TEST_F(ArrayTest, AppendOfOwnElementSurvivesGrowth) {
    Array<WStr> a(1);
    ASSERT_TRUE(a.Append(WStr(L"first")));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(a.Append(a[0]));
    EXPECT_STREQ(a[20].data(), L"first");
}

// Failed allocations: with the hook returning, each operation leaves the documented state.
TEST_F(ArrayTest, FailedAllocationsLeaveDocumentedState) {
    seam::SetOutOfMemoryReturns(true);
    const Array<wchar_t> source = charsOf(L"abc");

    seam::FailAllocations(0);
    Array<wchar_t> copy(source);
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(copy.LengthReserved(), 0u);
    EXPECT_EQ(copy.LengthUsed(), 0u);
    EXPECT_EQ(copy.GrowthLength(), 8u);
    EXPECT_EQ(seam::OutOfMemoryReports(), 1u);

    Array<wchar_t> small = charsOf(L"x");
    ASSERT_TRUE(small.SetLengthReserved(1));
    seam::FailAllocations(0);
    small = source; // needs a new block: the old one is already gone
    EXPECT_EQ(small.Data(), nullptr);
    EXPECT_EQ(small.LengthReserved(), 0u);
    EXPECT_EQ(small.LengthUsed(), 0u);

    Array<wchar_t> kept = charsOf(L"abcdefgh"); // full: 8 of 8
    const wchar_t* block = kept.Data();
    seam::FailAllocations(0);
    EXPECT_FALSE(kept.SetLengthReserved(20));
    EXPECT_EQ(kept.Data(), block);
    EXPECT_EQ(kept.LengthReserved(), 8u);
    EXPECT_EQ(textOf(kept), L"abcdefgh");

    seam::FailAllocations(0);
    EXPECT_FALSE(kept.Append(L'i')); // growth failed: nothing constructed beyond the block
    EXPECT_EQ(kept.LengthUsed(), 8u);

    Array<wchar_t> empty;
    seam::FailAllocations(0);
    EXPECT_FALSE(empty.SetLengthUsed(4, L'\0'));
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.LengthUsed(), 0u);
}

TEST_F(ArrayTest, FailedAllocationThrowsByDefault) {
    Array<wchar_t> a;
    seam::FailAllocations(0);
    EXPECT_THROW(a.Append(L'a'), std::bad_alloc);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.LengthUsed(), 0u);
}

} // namespace
