// The C interface's batches, updates and snapshots: a batch with a refused write writes
// nothing, updates from many threads lose no increment, and a snapshot's handle reads one
// version of the file and writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tarvo/tarvo.h"
#include "tests/support/CInterface.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;

// A refused write makes the whole batch, and the whole update, write nothing.
TEST(CChanges, ARefusedWriteWritesNothing) {
    const std::string initial = "[S]\na=1\n";
    IniFile ini(initial, L"test.ini");
    SettingsHandle settings = OpenSettings(ini.path());
    tarvo_settings* batch = nullptr;
    ASSERT_EQ(tarvo_begin_batch(settings.get(), &batch), TARVO_OK);
    EXPECT_EQ(tarvo_set_int(batch, "S", "a", 2), TARVO_OK);
    EXPECT_EQ(tarvo_set_text(batch, "S", "[b", "x"), TARVO_REFUSED);
    EXPECT_EQ(tarvo_set_int(batch, "S", "c", 3), TARVO_OK);
    EXPECT_EQ(tarvo_commit(batch), TARVO_REFUSED);
    EXPECT_EQ(ini.Bytes(), initial);

    const auto refusing = [](tarvo_settings* view, void*) {
        tarvo_set_int(view, "S", "a", 2);
        return tarvo_set_text(view, "S", "b", "x\ny") == TARVO_REFUSED ? 1 : 0;
    };
    EXPECT_EQ(tarvo_update(settings.get(), refusing, nullptr), TARVO_REFUSED);
    EXPECT_EQ(ini.Bytes(), initial);

    tarvo_settings* snapshot = nullptr;
    ASSERT_EQ(tarvo_snapshot(settings.get(), &snapshot), TARVO_OK);
    EXPECT_EQ(tarvo_delete_key(snapshot, "S", "a"), TARVO_READ_ONLY);
    EXPECT_EQ(tarvo_delete_section(snapshot, "S"), TARVO_READ_ONLY);
    EXPECT_EQ(tarvo_commit(snapshot), TARVO_INVALID_ARGUMENT); // and closed
    EXPECT_EQ(ini.Bytes(), initial);
}

// Threads with handles of their own each add one many times through tarvo_update: the sum is
// exact. The view reads what the update changed so far.
TEST(CChanges, UpdatesFromManyThreadsLoseNothing) {
    IniFile ini;
    constexpr int kThreads = 4;
    constexpr int kCount = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            SettingsHandle settings = OpenSettings(ini.path());
            for (int i = 0; i < kCount; ++i) {
                const auto addOne = [](tarvo_settings* view, void*) {
                    std::int32_t n = 0;
                    tarvo_get_int(view, "C", "n", 0, &n);
                    if (tarvo_set_int(view, "C", "n", n + 1) != TARVO_OK)
                        return 0;
                    std::int32_t seen = 0;
                    return tarvo_get_int(view, "C", "n", 0, &seen) == TARVO_OK && seen == n + 1 ? 1
                                                                                                : 0;
                };
                EXPECT_EQ(tarvo_update(settings.get(), addOne, nullptr), TARVO_OK);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    SettingsHandle settings = OpenSettings(ini.path());
    std::int32_t n = 0;
    EXPECT_EQ(tarvo_get_int(settings.get(), "C", "n", 0, &n), TARVO_OK);
    EXPECT_EQ(n, kThreads * kCount);
}
