// The engine's replace gate: a rename waits for the reads under way, and reads that start
// while a rename waits come after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "util/ini/replace/ReplaceGate.h"

namespace {

using TarvoSDK::ini::ReplaceGate;

TEST(ReplaceGate, RenameWaitsForReadsUnderWayAndGoesBeforeLaterReads) {
    // Long enough for a started thread to reach the gate, even under Wine or a sanitizer.
    constexpr auto kSettle = std::chrono::milliseconds(150);
    ReplaceGate gate;
    std::atomic<int> step{0};
    auto early = std::make_unique<ReplaceGate::Read>(gate);
    std::thread replacer([&] {
        const ReplaceGate::Replace replacing(gate);
        EXPECT_EQ(step.load(), 1); // only after the early read ended
        std::this_thread::sleep_for(kSettle);
        step = 2;
    });
    std::this_thread::sleep_for(kSettle);
    std::thread late([&] {
        const ReplaceGate::Read reading(gate);
        EXPECT_EQ(step.load(), 2); // only after the rename that was waiting
    });
    std::this_thread::sleep_for(kSettle);
    step = 1;
    early.reset();
    replacer.join();
    late.join();
}

TEST(ReplaceGate, ReadsShareTheGateAndRenamesToo) {
    ReplaceGate gate;
    {
        const ReplaceGate::Read first(gate);
        const ReplaceGate::Read second(gate); // reads never wait for each other
    }
    const ReplaceGate::Replace one(gate);
    std::thread other([&] { const ReplaceGate::Replace two(gate); }); // nor renames of two files
    other.join();
}

} // namespace
