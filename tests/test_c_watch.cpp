// Watches of the C interface: a callback on the library's thread, or a handle and a drain on
// the caller's, in UTF-8 and in wide text; NULL for the texts that do not apply; a callback
// that closes its own watch; and the arguments that are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CInterface.h"
#include "tests/support/Platform.h"
#include "tests/support/WatchLog.h"

using namespace tarvo_test;

namespace {

using Texts = std::vector<std::string>;

std::string Part(const char* text) {
    return text ? text : "-";
}
std::string Part(const wchar_t* text) {
    return text ? Narrow(text) : "-";
}

// "kind section key old new" (UTF-8) with "-" for NULL.
template <typename Change> std::string TextOf(const Change& change) {
    const auto part = [](const auto* text) { return Part(text); };
    return std::to_string(change.kind) + " " + part(change.section) + " " + part(change.key) + " " +
           part(change.old_value) + " " + part(change.new_value);
}

// Changes that a callback received, for a test to wait on.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    Texts changes;
    int calls = 0;

    template <typename Change> void Add(const Change* given, std::size_t count) {
        {
            const std::lock_guard<std::mutex> hold(mutex);
            ++calls;
            for (std::size_t i = 0; i < count; ++i)
                changes.push_back(TextOf(given[i]));
        }
        arrived.notify_all();
    }
    Texts WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait_for(hold, kWatchPatience, [&] { return changes.size() >= count; });
        return changes;
    }
};

void Collect(void* context, const tarvo_change* changes, size_t count) {
    static_cast<Received*>(context)->Add(changes, count);
}

void CollectWide(void* context, const tarvo_change_w* changes, size_t count) {
    static_cast<Received*>(context)->Add(changes, count);
}

class CWatch : public testing::Test {
protected:
    CWatch() : settings_(OpenSettings(dir_.file(L"c.ini"))) {
        EXPECT_EQ(tarvo_set_text(settings_.get(), "a", "x", "1"), TARVO_OK);
    }

    TempDir dir_;
    SettingsHandle settings_;
};

TEST_F(CWatch, CallbackGetsEachKindWithNullsWhereNothingApplies) {
    Received received;
    tarvo_watch* watch = nullptr;
    ASSERT_EQ(tarvo_watch_open(settings_.get(), nullptr, nullptr, Collect, &received, &watch),
              TARVO_OK)
        << tarvo_last_error();
    tarvo_set_text(settings_.get(), "a", "x", "\xC3\xA4"); // ä
    EXPECT_EQ(received.WaitFor(1), (Texts{"2 a x 1 \xC3\xA4"}));
    tarvo_set_text(settings_.get(), "b", "y", "2");
    EXPECT_EQ(received.WaitFor(3), (Texts{"2 a x 1 \xC3\xA4", "4 b - - -", "1 b y - 2"}));
    tarvo_delete_section(settings_.get(), "b");
    EXPECT_EQ(received.WaitFor(5)[3], "3 b y 2 -");
    EXPECT_EQ(received.WaitFor(5)[4], "5 b - - -");
    EXPECT_EQ(tarvo_watch_close(watch), TARVO_OK);
}

TEST_F(CWatch, HandleAndDrainInBothForms) {
    tarvo_watch* watch = nullptr;
    ASSERT_EQ(tarvo_watch_open_w(settings_.get(), L"a", L"X", nullptr, nullptr, &watch), TARVO_OK);
    intptr_t handle = -1;
    ASSERT_EQ(tarvo_watch_handle(watch, &handle), TARVO_OK);
    EXPECT_FALSE(platform::WaitForHandle(handle, 0));
    tarvo_set_text(settings_.get(), "a", "other", "ignored");
    tarvo_set_int(settings_.get(), "a", "x", 5);
    Received received;
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (received.changes.empty() && std::chrono::steady_clock::now() < deadline) {
        if (!platform::WaitForHandle(handle, 100))
            continue;
        size_t count = 99;
        ASSERT_EQ(tarvo_watch_drain_w(watch, CollectWide, &received, &count), TARVO_OK);
        EXPECT_EQ(count, received.changes.size());
    }
    EXPECT_EQ(received.changes, (Texts{"2 a x 1 5"}));
    tarvo_set_int(settings_.get(), "a", "x", 6);
    ASSERT_TRUE(platform::WaitForHandle(handle, 20000));
    size_t count = 0;
    ASSERT_EQ(tarvo_watch_drain(watch, Collect, &received, &count), TARVO_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(received.changes.back(), "2 a x 5 6");
    EXPECT_EQ(tarvo_watch_close(watch), TARVO_OK);
}

std::atomic<bool> gClosed{false};

void CloseOwnWatch(void* context, const tarvo_change*, size_t) {
    EXPECT_EQ(tarvo_watch_close(*static_cast<tarvo_watch**>(context)), TARVO_OK);
    gClosed = true;
}

TEST_F(CWatch, CallbackClosesItsOwnWatch) {
    tarvo_watch* watch = nullptr;
    ASSERT_EQ(tarvo_watch_open(settings_.get(), "a", nullptr, CloseOwnWatch, &watch, &watch),
              TARVO_OK);
    tarvo_set_text(settings_.get(), "a", "x", "2");
    const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
    while (!gClosed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(gClosed);
}

TEST_F(CWatch, RefusedArguments) {
    tarvo_watch* watch = reinterpret_cast<tarvo_watch*>(&watch);
    EXPECT_EQ(tarvo_watch_open(nullptr, nullptr, nullptr, nullptr, nullptr, &watch),
              TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(watch, nullptr);
    EXPECT_EQ(tarvo_watch_open(settings_.get(), nullptr, nullptr, nullptr, nullptr, nullptr),
              TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(tarvo_watch_open(settings_.get(), nullptr, "x", nullptr, nullptr, &watch),
              TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(tarvo_watch_open(settings_.get(), "\xFF", nullptr, nullptr, nullptr, &watch),
              TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(tarvo_watch_open(settings_.get(), "a", "k=v", nullptr, nullptr, &watch),
              TARVO_INVALID_ARGUMENT);
    EXPECT_NE(std::string(tarvo_last_error()), "");

    Received received;
    ASSERT_EQ(tarvo_watch_open(settings_.get(), "a", nullptr, Collect, &received, &watch),
              TARVO_OK);
    intptr_t handle = 0;
    EXPECT_EQ(tarvo_watch_handle(watch, &handle), TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(handle, -1);
    size_t count = 7;
    EXPECT_EQ(tarvo_watch_drain(watch, Collect, &received, &count), TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tarvo_watch_close(watch), TARVO_OK);
    EXPECT_EQ(tarvo_watch_close(nullptr), TARVO_OK);
    EXPECT_EQ(tarvo_watch_handle(nullptr, &handle), TARVO_INVALID_ARGUMENT);
    EXPECT_GE(tarvo_api_version(), 2); // watches came with version 2
}

} // namespace
