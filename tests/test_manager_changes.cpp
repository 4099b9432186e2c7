// The manager's update, batch and snapshot: typed getters and putters on a view, puts written
// together or not at all, reads from one version of the file.
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Every typed getter of one manager on one key, as text: the result and what it stored.
std::wstring typedReads(ConfigManager& manager, const wchar_t* section, const wchar_t* key) {
    manager.setSection(section);
    std::wstring out;
    const auto add = [&out](const wchar_t* what, int result, const std::wstring& stored) {
        out += std::wstring(what) + L"=" + std::to_wstring(result) + L":" + stored + L" ";
    };
    int result = 0;
    WStr text(L"kept");
    result = manager.getString(key, text);
    add(L"str", result, text.data());
    int length = -1;
    result = manager.get(key, length, nullptr, 0);
    add(L"len", result, std::to_wstring(length));
    int i = -1;
    result = manager.getInt(key, &i);
    add(L"int", result, std::to_wstring(i));
    TarvoSDK::ULong u = 7;
    result = manager.getULong(key, &u);
    add(L"ulong", result, std::to_wstring(u));
    unsigned long long wide = 7;
    result = manager.getULongLong(key, &wide);
    add(L"ulonglong", result, std::to_wstring(wide));
    bool b = true;
    result = manager.getBool(key, &b);
    add(L"bool", result, b ? L"1" : L"0");
    float f = -1;
    result = manager.getFloat(key, &f);
    add(L"float", result, std::to_wstring(f));
    int ints[3] = {-1, -1, -1};
    int count = -1;
    result = manager.getIntArray(key, &count, ints, 3);
    add(L"ints", result,
        std::to_wstring(count) + L"/" + std::to_wstring(ints[0]) + L"," + std::to_wstring(ints[2]));
    TarvoSDK::ULong ulongs[2] = {7, 7};
    result = manager.getULongArray(key, &count, ulongs, 2);
    add(L"ulongs", result, std::to_wstring(count) + L"/" + std::to_wstring(ulongs[1]));
    float floats[2] = {-1, -1};
    result = manager.getFloatArray(key, &count, floats, 2);
    add(L"floats", result, std::to_wstring(count) + L"/" + std::to_wstring(floats[1]));
    return out;
}

} // namespace

// The getters of a snapshot's view give exactly what the manager's own give: reads that go
// from section to section and back (named with other case and blanks), absent keys and
// sections, the null key, and a value too long for the buffer that reads keep, between short
// ones.
TEST_F(ManagerChangesTest, SnapshotGettersGiveTheResultsOfTheManagersOwn) {
    const std::string longValue(5000, '7');
    write(L"s.ini", "[A]\nn=42\nlist=1 0x1F -3\nf=2.5 3.25\ntext = \"quoted\" \nempty=\n"
                    "[B]\nn=12abc\nlong=" +
                        longValue + "\nneg=-7\n[A]\nlater=5 x\n");
    struct Read {
        const wchar_t* section;
        const wchar_t* key;
    };
    const Read reads[] = {
        {L"A", L"n"},   {L"B", L"n"},    {L" a ", L"list"}, {L"B", L"long"},  {L"A", L"f"},
        {L"B", L"neg"}, {L"A", L"text"}, {L"a", L"empty"},  {L"A", L"later"}, {L"A", L"missing"},
        {L"C", L"n"},   {L"A", nullptr}, {L"B", L"long"},   {L"B", L"  N  "},
    };
    ExposedManager settings = managerOn(L"s.ini");
    std::vector<std::wstring> single;
    for (const Read& read : reads)
        single.push_back(typedReads(settings, read.section, read.key));
    settings.snapshot([&](ConfigManager& view) {
        for (std::size_t i = 0; i < std::size(reads); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(typedReads(view, reads[i].section, reads[i].key), single[i]);
        }
    });
    EXPECT_NE(single[3].find(L"str=5000:7777"), std::wstring::npos);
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
