// The manager's update, batch and snapshot: typed getters and putters on a view, puts written
// together or not at all, reads from one version of the file.
#include <string>
#include <thread>

#include "tarvoutil/Profile.h"
#include "tests/ManagerTestEnv.h"

using namespace tarvo_test;

namespace {

class ManagerChangesTest : public ManagerTest {};

} // namespace

// An update's view reads the typed values as the manager does, sees its own puts, changes
// section within the view only, and its puts reach the file as one write.
TEST_F(ManagerChangesTest, UpdateReadsTypedValuesAndWritesItsPutsTogether) {
    write(L"s.ini", "[Window]\nWidth=640\nHeight=480\nScale=1.5\n[Other]\nx=1\n");
    ExposedManager settings = managerOn(L"s.ini", L"Window");
    int before = 0;
    const int written = settings.update([&](ConfigManager& view) {
        int width = 0;
        float scale = 0;
        EXPECT_EQ(view.getInt(L"Width", &width), 3);
        EXPECT_EQ(view.getFloat(L"Scale", &scale), 3);
        before = width;
        EXPECT_NE(view.putInt(L"Width", width * 2), 0);
        EXPECT_NE(view.putFloat(L"Scale", scale * 2), 0);
        EXPECT_NE(view.deleteKey(L"Height"), 0);
        EXPECT_EQ(view.getInt(L"Width", &width), 4);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(view.keyExists(L"Height"), 0);
        view.setSection(L"New");
        EXPECT_NE(view.putBool(L"On", true), 0);
        EXPECT_EQ(view.sectionExists(L"New"), 1);
        TarvoSDK::Array<WStr> names;
        view.getAllSectionNames(names);
        EXPECT_EQ(namesOf(names), (std::vector<std::wstring>{L"Window", L"Other", L"New"}));
        EXPECT_NE(view.deleteSection(L"Other"), 0);
        return true;
    });
    EXPECT_NE(written, 0);
    EXPECT_EQ(before, 640);
    EXPECT_EQ(std::wstring(settings.getSectionName()), L"Window");
    EXPECT_EQ(bytesOf(L"s.ini"), "[Window]\nWidth=1280\nScale=3.000000\n[New]\nOn=1\n");
    EXPECT_EQ(settings.sectionExists(L"Other"), 0);
}

// An update that declines, or whose put is refused, writes nothing.
TEST_F(ManagerChangesTest, UpdateThatDeclinesOrIsRefusedWritesNothing) {
    const std::string initial = "[S]\nn=1\n";
    write(L"s.ini", initial);
    ExposedManager settings = managerOn(L"s.ini", L"S");
    EXPECT_EQ(settings.update([](ConfigManager& view) {
        view.putInt(L"n", 2);
        return false;
    }),
              0);
    EXPECT_EQ(settings.update([](ConfigManager& view) {
        view.putInt(L"n", 2);
        EXPECT_EQ(view.putString(L"bad", L"line\nbreak"), 0);
        return true;
    }),
              0);
    EXPECT_EQ(settings.update([](ConfigManager& view) { return view.putInt(L"m", 1) != 0; }), 1);
    EXPECT_EQ(bytesOf(L"s.ini"), initial + "m=1\n");
}

// A batch's puts are written together when it ends; its reads see the file as it is.
TEST_F(ManagerChangesTest, BatchWritesItsPutsTogether) {
    write(L"s.ini", "[S]\na=1\n");
    ExposedManager settings = managerOn(L"s.ini", L"S");
    EXPECT_NE(settings.batch([&](ConfigManager& view) {
        EXPECT_NE(view.putInt(L"a", 2), 0);
        int a = 0;
        view.getInt(L"a", &a);
        EXPECT_EQ(a, 1);
        const int values[] = {1, 2, 3};
        EXPECT_NE(view.putIntArray(L"list", 3, values), 0);
        EXPECT_EQ(bytesOf(L"s.ini"), "[S]\na=1\n");
        return true;
    }),
              0);
    EXPECT_EQ(bytesOf(L"s.ini"), "[S]\na=2\nlist=1 2 3\n");
}

// A snapshot's reads come from the version it took; a new snapshot sees later changes.
TEST_F(ManagerChangesTest, SnapshotDoesNotSeeLaterChanges) {
    write(L"s.ini", "[S]\na=1\nb=text\n");
    ExposedManager settings = managerOn(L"s.ini", L"S");
    const std::wstring file = path(L"s.ini");
    const int result = settings.snapshot([&](ConfigManager& view) {
        std::thread([&] {
            TarvoSDK::Util::WritePrivateProfileStringW(L"S", L"a", L"2", file.c_str());
            TarvoSDK::Util::WritePrivateProfileStringW(L"T", L"c", L"3", file.c_str());
        }).join();
        int a = 0;
        WStr b;
        EXPECT_EQ(view.getInt(L"a", &a), 1);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(view.getString(L"b", b), 4);
        EXPECT_EQ(view.sectionExists(L"T"), 0);
        TarvoSDK::Array<WStr> keys;
        EXPECT_EQ(view.getSectionKeyNames(keys), 1);
        EXPECT_EQ(namesOf(keys), (std::vector<std::wstring>{L"a", L"b"}));
        return 7;
    });
    EXPECT_EQ(result, 7);
    settings.snapshot([](ConfigManager& view) {
        int a = 0;
        view.getInt(L"a", &a);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(view.sectionExists(L"T"), 1);
    });
}
