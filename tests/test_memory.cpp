// The platform heap and its per-thread test seam.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"

namespace {

namespace seam = TarvoSDK::Util::MemoryTesting;

// The seam's plan, counters and hook setting outlive a test, so they are reset on both sides: a
// leftover plan would make allocations fail in whatever runs next on this thread.
class Memory : public testing::Test {
protected:
    void SetUp() override { seam::Reset(); }
    void TearDown() override { seam::Reset(); }
};

// Both empty blocks stay allocated until the end, because a heap may hand out a freed address
// again and the comparison would then prove nothing.
TEST_F(Memory, BlocksAreAlignedAndZeroBytesGiveAUniqueBlock) {
    void* a = UtilAllocateMemory(0);
    void* b = UtilAllocateMemory(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    void* c = UtilAllocateMemory(24);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(seam::AllocationCount(), 3u);
    UtilDeallocateMemory(a);
    UtilDeallocateMemory(b);
    UtilDeallocateMemory(c);
    // Freeing null must be harmless; other tests rely on it to release failed allocations.
    UtilDeallocateMemory(nullptr);
}

TEST_F(Memory, PlannedFailuresComeAfterTheSkippedAllocations) {
    // The first argument is how many allocations to let through, the second how many to fail after
    // them. With 2 and 2, blocks 0 and 1 succeed, 2 and 3 are null and 4 succeeds again. Only the
    // three successes are counted.
    seam::FailAllocations(2, 2);
    void* blocks[5];
    for (void*& block : blocks)
        block = UtilAllocateMemory(8);
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_NE(blocks[1], nullptr);
    EXPECT_EQ(blocks[2], nullptr);
    EXPECT_EQ(blocks[3], nullptr);
    EXPECT_NE(blocks[4], nullptr);
    EXPECT_EQ(seam::AllocationCount(), 3u);
    for (void* block : blocks)
        UtilDeallocateMemory(block);
    // A failed allocation reports nothing by itself: reporting is the caller's step.
    EXPECT_EQ(seam::OutOfMemoryReports(), 0u);
}

TEST_F(Memory, OutOfMemoryHookThrowsUnlessATestAsksItToReturn) {
    EXPECT_THROW(UtilOutOfMemoryException(), std::bad_alloc);
    seam::SetOutOfMemoryReturns(true);
    EXPECT_NO_THROW(UtilOutOfMemoryException());
    // Both calls are counted, the one that threw and the one that returned.
    EXPECT_EQ(seam::OutOfMemoryReports(), 2u);
    seam::Reset();
    EXPECT_EQ(seam::OutOfMemoryReports(), 0u);
    EXPECT_EQ(seam::AllocationCount(), 0u);
    EXPECT_THROW(UtilOutOfMemoryException(), std::bad_alloc);
}

TEST_F(Memory, ThePlanBelongsToTheThreadThatMadeIt) {
    seam::FailAllocations(0, 100);
    bool otherThreadGotStorage = false;
    std::uint64_t otherThreadCount = 0;
    std::thread other([&] {
        void* block = UtilAllocateMemory(16);
        otherThreadGotStorage = block != nullptr;
        // The count must be taken inside this thread, since it covers only the caller's
        // allocations. The join makes the copies readable afterwards.
        otherThreadCount = seam::AllocationCount();
        UtilDeallocateMemory(block);
    });
    other.join();
    EXPECT_TRUE(otherThreadGotStorage);
    EXPECT_EQ(otherThreadCount, 1u);
    EXPECT_EQ(UtilAllocateMemory(16), nullptr);
    EXPECT_EQ(seam::AllocationCount(), 0u);
}

struct OnPlatformHeap : TarvoHeapOperators {
    int value = 7;
};

TEST_F(Memory, HeapOperatorsUseThePlatformHeapAndNeverYieldNull) {
    OnPlatformHeap* one = new OnPlatformHeap;
    EXPECT_EQ(one->value, 7);
    OnPlatformHeap* many = new OnPlatformHeap[3];
    // An array is one allocation however many elements it has.
    EXPECT_EQ(seam::AllocationCount(), 2u);
    delete one;
    delete[] many;

    // Placement construction in a slot of an existing block allocates nothing.
    alignas(OnPlatformHeap) unsigned char slot[sizeof(OnPlatformHeap)];
    // The cast selects the placement form. A class with its own operator new hides the global
    // ones, so the base must offer this form too.
    OnPlatformHeap* placed = new (static_cast<void*>(slot)) OnPlatformHeap;
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(slot));
    EXPECT_EQ(seam::AllocationCount(), 2u);
    // The storage is a local array, so only the destructor is run; delete would hand it to the
    // heap.
    placed->~OnPlatformHeap();

    seam::SetOutOfMemoryReturns(true);
    // One planned failure for each expression below. Because the hook now returns, the operators
    // themselves must throw: a null from them would let construction go ahead on no storage.
    seam::FailAllocations(0, 2);
    EXPECT_THROW(new OnPlatformHeap, std::bad_alloc);
    EXPECT_THROW(new OnPlatformHeap[2], std::bad_alloc);
    EXPECT_EQ(seam::OutOfMemoryReports(), 2u);
}

} // namespace
