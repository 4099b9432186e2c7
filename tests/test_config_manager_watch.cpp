// ConfigManager::Watch: changes in the manager's types, narrowed to the current or a named
// section or a key, drained on the manager's thread, and the section-name cache made invalid by
// a drain that saw a section come or go.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/ManagerTestEnv.h"
#include "tests/support/Platform.h"
#include "tests/support/WatchLog.h"

using namespace tarvo_test;

namespace {

using Texts = std::vector<std::wstring>;

std::wstring textOf(const ConfigManager::Change& change) {
    const std::wstring section = L"[" + std::wstring(change.section.data()) + L"]";
    const std::wstring key = change.key.data();
    switch (change.kind) {
    case ConfigManager::Change::KeyAdded:
        return L"+" + section + key + L"=" + change.newValue.data();
    case ConfigManager::Change::KeyChanged:
        return L"~" + section + key + L"=" + change.oldValue.data() + L">" + change.newValue.data();
    case ConfigManager::Change::KeyDeleted:
        return L"-" + section + key + L"=" + change.oldValue.data();
    case ConfigManager::Change::SectionAdded:
        return L"+" + section;
    case ConfigManager::Change::SectionDeleted:
        return L"-" + section;
    }
    return L"?";
}

class ManagerWatch : public ManagerTest {
protected:
    ManagerWatch() { write(L"w.ini", "[a]\nx=1\ny=2\n[b]\nz=3\n"); }

    // Drains `watch` until `count` changes have come (or the patience runs out), as a host's
    // event loop does: wait for the handle, then drain on the manager's thread. Sorted, since
    // changes that one look finds come in file order.
    static Texts drain(ConfigManager::Watch& watch, std::size_t count) {
        Texts all;
        const auto deadline = std::chrono::steady_clock::now() + kWatchPatience;
        while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!platform::WaitForHandle(watch.pollHandle(), 100))
                continue;
            TarvoSDK::Array<ConfigManager::Change> changes;
            const int drained = watch.drain(changes);
            EXPECT_EQ(drained, static_cast<int>(changes.LengthUsed()));
            for (TarvoSDK::ArrayLength i = 0; i < changes.LengthUsed(); ++i)
                all.push_back(textOf(changes[i]));
        }
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(ManagerWatch, ScopesOfTheCurrentSectionANamedOneAKeyAndTheFile) {
    ExposedManager manager = managerOn(L"w.ini", L"a");
    ConfigManager::Watch current;
    ConfigManager::Watch named;
    ConfigManager::Watch key;
    ConfigManager::Watch file;
    ASSERT_EQ(current.start(manager), 1);
    manager.setSection(L"b"); // the watch keeps the section it started with
    ASSERT_EQ(named.start(manager, L"B", nullptr), 1);
    ASSERT_EQ(key.start(manager, L"a", L" x "), 1);
    ASSERT_EQ(file.start(manager, nullptr, nullptr), 1);
    ExposedManager writer = managerOn(L"w.ini", L"b");
    ASSERT_TRUE(writer.putInt(L"z", 30));
    writer.setSection(L"a");
    ASSERT_TRUE(writer.putInt(L"y", 20));
    ASSERT_TRUE(writer.putInt(L"x", 10));
    writer.setSection(L"c");
    ASSERT_TRUE(writer.putString(L"k", L"v"));
    // The file's watch last: once its changes are in, the others' are too.
    EXPECT_EQ(drain(file, 5),
              (Texts{L"+[c]", L"+[c]k=v", L"~[a]x=1>10", L"~[a]y=2>20", L"~[b]z=3>30"}));
    EXPECT_EQ(drain(current, 2), (Texts{L"~[a]x=1>10", L"~[a]y=2>20"}));
    EXPECT_EQ(drain(named, 1), (Texts{L"~[b]z=3>30"}));
    EXPECT_EQ(drain(key, 1), (Texts{L"~[a]x=1>10"}));
    // Nothing more waits.
    TarvoSDK::Array<ConfigManager::Change> more;
    for (ConfigManager::Watch* watch : {&current, &named, &key, &file})
        EXPECT_EQ(watch->drain(more), 0);
}

// sectionExists answers from the manager's cache, which others' writes do not reach; a drain
// that saw a section come or go makes it read the file again, whatever the watch's scope.
TEST_F(ManagerWatch, DrainMakesTheSectionCacheInvalid) {
    ExposedManager manager = managerOn(L"w.ini", L"a");
    ConfigManager::Watch watch;
    ASSERT_EQ(watch.start(manager, L"a", L"x"), 1);
    EXPECT_EQ(manager.sectionExists(L"new"), 0);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(manager));

    ExposedManager writer = managerOn(L"w.ini", L"new");
    ASSERT_TRUE(writer.putInt(L"k", 1));
    EXPECT_EQ(manager.sectionExists(L"new"), 0); // the cache, as before
    writer.setSection(L"a");
    ASSERT_TRUE(writer.putInt(L"x", 2)); // within the watch's scope: shows that all is read
    EXPECT_EQ(drain(watch, 1), (Texts{L"~[a]x=1>2"}));
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(manager));
    EXPECT_EQ(manager.sectionExists(L"new"), 1);

    // A change of values alone leaves the cache as it is.
    ASSERT_TRUE(writer.putInt(L"x", 3));
    EXPECT_EQ(drain(watch, 1), (Texts{L"~[a]x=2>3"}));
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(manager));
}

TEST_F(ManagerWatch, RefusalsAndStop) {
    ExposedManager manager = managerOn(L"w.ini");
    ConfigManager::Watch watch;
    EXPECT_EQ(watch.pollHandle(), -1);
    EXPECT_EQ(watch.start(manager), 0); // no current section
    EXPECT_EQ(watch.start(manager, nullptr, L"x"), 0);
    EXPECT_EQ(watch.start(manager, L"a", L"x=y"), 0);
    EXPECT_EQ(watch.isActive(), 0);
    TarvoSDK::Array<ConfigManager::Change> changes;
    EXPECT_EQ(watch.drain(changes), 0);
    ASSERT_EQ(watch.start(manager, L"a", nullptr), 1);
    EXPECT_EQ(watch.isActive(), 1);
    EXPECT_NE(watch.pollHandle(), -1);
    watch.stop();
    EXPECT_EQ(watch.isActive(), 0);
    EXPECT_EQ(watch.pollHandle(), -1);
}

} // namespace
