// Sections and keys on real files: whole-name matching without regard to case, the
// section-name cache and every event that invalidates it, deletes, and the enumerations with
// their buffer sizes.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tarvoutil/MemoryTesting.h"
#include "tests/ManagerTestEnv.h"

namespace tarvo_test {
namespace {

using Names = std::vector<std::wstring>;

class SectionsKeysTest : public ManagerTest {};

constexpr wchar_t kSentinel = L'#';

TEST_F(SectionsKeysTest, SectionExistsMatchesWholeNamesWithoutCase) {
    write(L"a.ini", "[General]\nk=1\n[Paths]\nk=2\n");
    ExposedManager m = managerOn(L"a.ini"); // no current section needed
    struct Row {
        const wchar_t* name;
        int found;
    };
    const Row rows[] = {{L"General", 1}, {L"GENERAL", 1}, {L"paths", 1}, {L"Path", 0},
                        {L"Pathsx", 0},  {L"", 0},        {L"eneral", 0}};
    for (const Row& row : rows)
        EXPECT_EQ(m.sectionExists(row.name), row.found) << Narrow(row.name);
    EXPECT_EQ(m.sectionExists(nullptr), 0);
    EXPECT_EQ(m.getSectionName(), nullptr);
}

// Existence tests fold case exactly as reads do, beyond ASCII too: what a read finds under a
// name, sectionExists and keyExists find under it as well.
TEST_F(SectionsKeysTest, ExistenceAgreesWithReadsForNonAsciiNames) {
    write(L"u.ini", "[\xC3\x84"
                    "rger]\n\xC3\x9C"
                    "bel=1\n"); // UTF-8: [Ärger] Übel=1
    ExposedManager m = managerOn(L"u.ini", L"\u00e4rger");
    int value = 0;
    ASSERT_NE(m.getInt(L"\u00fcbel", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m.sectionExists(L"\u00e4RGER"), 1);
    EXPECT_EQ(m.keyExists(L"\u00fcBEL"), 1);
    EXPECT_EQ(m.keyExists(L"ubel"), 0);
}

// The engine trims blanks around the names it is given, so a read finds "k" under " k\t";
// the existence tests answer for the same names, and still match whole names only.
TEST_F(SectionsKeysTest, ExistenceAgreesWithReadsForNamesWithBlanks) {
    write(L"b.ini", "[General]\nWidth=640\n");
    ExposedManager m = managerOn(L"b.ini", L" General\t");
    int width = 0;
    ASSERT_NE(m.getInt(L" width ", &width), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(m.keyExists(L" width "), 1);
    EXPECT_EQ(m.keyExists(L"\tWIDTH\r"), 1);
    EXPECT_EQ(m.keyExists(L"wid th"), 0);
    EXPECT_EQ(m.sectionExists(L" General\t"), 1);
    EXPECT_EQ(m.sectionExists(L"  general"), 1);
    EXPECT_EQ(m.sectionExists(L"Gen eral"), 0);
    EXPECT_EQ(m.sectionExists(L" "), 0);
}

TEST_F(SectionsKeysTest, SectionAddedByAnotherProcessIsSeenAfterAnInvalidation) {
    write(L"a.ini", "[General]\nk=1\n");
    ExposedManager m = managerOn(L"a.ini", L"General");
    ASSERT_EQ(m.sectionExists(L"General"), 1);

    const ChildResult child = RunChild(SiblingProgram("probe_manager_put"),
                                       {path(L"a.ini"), L"FromChild", L"key", L"value"});
    ASSERT_EQ(child.exitCode, 0) << child.err;

    EXPECT_EQ(m.sectionExists(L"FromChild"), 0); // the cache knows nothing of it
    ExposedManager other = managerOn(L"a.ini");
    EXPECT_EQ(other.sectionExists(L"FromChild"), 1); // another manager has its own cache
    ASSERT_NE(m.putString(L"k", L"2"), 0);
    EXPECT_EQ(m.sectionExists(L"FromChild"), 1);
}

struct Event {
    const char* name;
    std::function<void(ConfigManager&, const std::wstring& file)> run;
    bool invalidates;
};

// Each event on a manager with a filled cache, after a section was added behind its back:
// only the invalidating ones let sectionExists see it.
TEST_F(SectionsKeysTest, EventsThatInvalidateTheCache) {
    using M = ConfigManager;
    using F = const std::wstring&;
    wchar_t buffer[64];
    const std::vector<Event> events = {
        {"putString", [](M& m, F) { m.putString(L"k", L"2"); }, true},
        {"putString of an empty value", [](M& m, F) { m.putString(L"new", L""); }, true},
        {"deleteKey of an absent key", [](M& m, F) { m.deleteKey(L"absent"); }, true},
        {"deleteSection of an absent section", [](M& m, F) { m.deleteSection(L"Absent"); }, true},
        {"getAllSectionNames",
         [](M& m, F) {
             TarvoSDK::Array<WStr> n;
             m.getAllSectionNames(n);
         },
         true},
        {"setIniFile with the same file", [](M& m, F file) { m.setIniFile(file.c_str()); }, true},
        {"setSection", [](M& m, F) { m.setSection(L"Other"); }, false},
        {"setSection(nullptr)", [](M& m, F) { m.setSection(nullptr); }, false},
        {"setIniFile(nullptr)", [](M& m, F) { m.setIniFile(nullptr); }, false},
        {"getString", [&buffer](M& m, F) { m.getString(L"k", buffer, 64); }, false},
        {"getString into a WStr",
         [](M& m, F) {
             WStr s;
             m.getString(L"k", s);
         },
         false},
        {"length query",
         [](M& m, F) {
             int n = 0;
             m.get(L"k", n, nullptr, 0);
         },
         false},
        {"keyExists", [](M& m, F) { m.keyExists(L"k"); }, false},
        {"getSectionKeyNames",
         [](M& m, F) {
             TarvoSDK::Array<WStr> n;
             m.getSectionKeyNames(n);
         },
         false},
        {"getSectionKeyNames into a buffer",
         [&buffer](M& m, F) { m.getSectionKeyNames(buffer, 64); }, false},
        {"flushIniFile", [](M& m, F) { static_cast<ExposedManager&>(m).flushIniFile(); }, false},
        {"putString without a section",
         [](M& m, F) {
             m.setSection(nullptr);
             m.putString(L"k", L"3");
             m.setSection(L"A");
         },
         false},
    };
    for (const Event& event : events) {
        write(L"a.ini", "[A]\nk=1\n");
        ExposedManager m = managerOn(L"a.ini", L"A");
        ASSERT_EQ(m.sectionExists(L"B"), 0) << event.name;
        write(L"a.ini", "[A]\nk=1\n[B]\nk=1\n");
        ASSERT_EQ(m.sectionExists(L"B"), 0) << event.name;
        event.run(m, path(L"a.ini"));
        EXPECT_EQ(m.sectionExists(L"B"), event.invalidates ? 1 : 0) << event.name;
    }
}

TEST_F(SectionsKeysTest, MissingFileIsCachedAsEmptyUntilAPutCreatesIt) {
    ExposedManager m = managerOn(L"missing.ini", L"S");
    EXPECT_EQ(m.sectionExists(L"S"), 0);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    EXPECT_EQ(ConfigManagerTestAccess::cacheLength(m), 0u);

    write(L"missing.ini", "[Hand]\nk=1\n"); // the count 0 is cached like any other
    EXPECT_EQ(m.sectionExists(L"Hand"), 0);

    ExposedManager creator = managerOn(L"created.ini", L"S");
    EXPECT_EQ(creator.sectionExists(L"S"), 0);
    ASSERT_NE(creator.putString(L"k", L"v"), 0);
    EXPECT_TRUE(exists(L"created.ini"));
    EXPECT_EQ(creator.sectionExists(L"S"), 1);
}

TEST_F(SectionsKeysTest, CopyAnswersFromItsOwnCache) {
    write(L"a.ini", "[A]\nk=1\n");
    ExposedManager m = managerOn(L"a.ini", L"A");
    ASSERT_EQ(m.sectionExists(L"A"), 1);
    write(L"a.ini", "[A]\nk=1\n[B]\nk=1\n");

    ConfigManager copy(m);
    ConfigManager assigned(L"C", L"P", 0);
    assigned = m;
    EXPECT_EQ(copy.sectionExists(L"B"), 0); // the copied cache, not the file
    EXPECT_EQ(assigned.sectionExists(L"B"), 0);
    EXPECT_EQ(copy.sectionExists(L"a"), 1);

    ASSERT_NE(copy.putString(L"k", L"2"), 0);
    EXPECT_EQ(copy.sectionExists(L"B"), 1);
    EXPECT_EQ(m.sectionExists(L"B"), 0); // the source's cache is its own
}

TEST_F(SectionsKeysTest, DeletingTheCurrentSectionAndWritingItAgain) {
    write(L"a.ini", "[A]\nk1=1\nk2=2\n[B]\nk=1\n");
    ExposedManager m = managerOn(L"a.ini", L"A");
    EXPECT_NE(m.deleteSection(L"a"), 0);
    EXPECT_EQ(m.sectionExists(L"A"), 0);
    EXPECT_EQ(m.sectionExists(L"B"), 1);
    EXPECT_STREQ(m.getSectionName(), L"A"); // still current

    ASSERT_NE(m.putString(L"k3", L"v"), 0);
    EXPECT_EQ(m.sectionExists(L"A"), 1);
    TarvoSDK::Array<WStr> names;
    EXPECT_EQ(m.getSectionKeyNames(names), 1);
    EXPECT_EQ(namesOf(names), Names{L"k3"});

    EXPECT_NE(m.deleteSection(L"Absent"), 0); // nothing to delete is no failure
}

TEST_F(SectionsKeysTest, DeleteKeyUsesTheLastSectionSet) {
    write(L"a.ini", "[A]\nk1=1\nk2=2\n[B]\nk1=1\n");
    ExposedManager m = managerOn(L"a.ini", L"A");
    m.setSection(nullptr);
    EXPECT_NE(m.deleteKey(L"K1"), 0);
    m.setSection(L"A");
    EXPECT_EQ(m.keyExists(L"k1"), 0);
    EXPECT_EQ(m.keyExists(L"k2"), 1);
    m.setSection(L"B");
    EXPECT_EQ(m.keyExists(L"k1"), 1);

    // A null key would delete the whole section: refused, nothing written.
    const std::string bytes = bytesOf(L"a.ini");
    m.sectionExists(L"B");
    EXPECT_EQ(m.deleteKey(nullptr), 0);
    EXPECT_EQ(bytesOf(L"a.ini"), bytes);
    EXPECT_TRUE(ConfigManagerTestAccess::cacheValid(m));
    // A null section name makes deleteSection a flush: nothing is deleted.
    m.deleteSection(nullptr);
    EXPECT_EQ(bytesOf(L"a.ini"), bytes);
    EXPECT_FALSE(ConfigManagerTestAccess::cacheValid(m));

    // Before any section was set, the section is the empty name, which names the "[]" section.
    write(L"b.ini", "top=1\n[]\ntop=2\n[A]\ntop=3\n");
    ExposedManager fresh = managerOn(L"b.ini");
    EXPECT_NE(fresh.deleteKey(L"top"), 0);
    EXPECT_EQ(bytesOf(L"b.ini"), "top=1\n[]\n[A]\ntop=3\n");
}

TEST_F(SectionsKeysTest, NamesArrayIsEmptiedAndRefilledInItsStorage) {
    write(L"a.ini", "[General]\nalpha=1\nBeta=2\n[Paths]\nk=2\n");
    ExposedManager m = managerOn(L"a.ini", L"General");
    TarvoSDK::Array<WStr> names;
    for (const wchar_t* n : {L"1", L"2", L"3", L"4", L"5"})
        names.Append(WStr(n));
    const WStr* block = names.Data();

    m.getAllSectionNames(names);
    EXPECT_EQ(namesOf(names), (Names{L"General", L"Paths"}));
    EXPECT_EQ(names.Data(), block);
    EXPECT_EQ(names.LengthReserved(), 8u);

    EXPECT_EQ(m.getSectionKeyNames(names), 1);
    EXPECT_EQ(namesOf(names), (Names{L"alpha", L"Beta"}));
    EXPECT_EQ(names.Data(), block);

    ExposedManager missing = managerOn(L"missing.ini", L"General");
    missing.getAllSectionNames(names);
    EXPECT_TRUE(namesOf(names).empty());
    EXPECT_EQ(names.Data(), block);
    EXPECT_FALSE(exists(L"missing.ini"));
}

TEST_F(SectionsKeysTest, SectionKeyNamesIntoAnArray) {
    write(L"a.ini", "[Keys]\nalpha=1\nBeta=2\n[Empty]\n[Other]\nz=1\n");
    struct Row {
        const wchar_t* file;
        const wchar_t* section; // null: no current section
        int result;
        Names names;
    };
    const Row rows[] = {
        {L"a.ini", L"Keys", 1, {L"alpha", L"Beta"}},
        {L"a.ini", L"keys", 1, {L"alpha", L"Beta"}},
        {L"a.ini", L"Empty", 1, {}},
        {L"a.ini", L"Missing", 1, {}},
        {L"missing.ini", L"Keys", 1, {}},
        {L"a.ini", nullptr, 0, {}},
    };
    for (const Row& row : rows) {
        ExposedManager m = managerOn(row.file, row.section);
        TarvoSDK::Array<WStr> names;
        names.Append(WStr(L"stale"));
        EXPECT_EQ(m.getSectionKeyNames(names), row.result)
            << Narrow(row.section ? row.section : L"(none)");
        EXPECT_EQ(namesOf(names), row.names) << Narrow(row.section ? row.section : L"(none)");
    }
}

TEST_F(SectionsKeysTest, SectionKeyNamesIntoABuffer) {
    write(L"a.ini", "[Keys]\nalpha=1\nBeta=2\n");
    ExposedManager m = managerOn(L"a.ini", L"Keys");
    const std::wstring list(L"alpha\0Beta\0\0", 12); // count 11: all but the final null

    wchar_t buffer[32];
    auto reset = [&buffer] { std::fill(std::begin(buffer), std::end(buffer), kSentinel); };

    reset();
    EXPECT_EQ(m.getSectionKeyNames(buffer, 0), 0u);
    EXPECT_EQ(buffer[0], kSentinel); // size 0: untouched
    for (TarvoSDK::ULong size : {1u, 2u}) {
        reset();
        EXPECT_EQ(m.getSectionKeyNames(buffer, size), 0u) << size;
        EXPECT_EQ(buffer[0], L'\0') << size;
        EXPECT_EQ(buffer[size], kSentinel) << size;
    }
    reset();
    EXPECT_EQ(m.getSectionKeyNames(buffer, 32), 11u);
    EXPECT_EQ(std::wstring(buffer, 12), list);
    reset();
    EXPECT_EQ(m.getSectionKeyNames(buffer, 12), 11u); // exact fit: whole
    EXPECT_EQ(std::wstring(buffer, 12), list);
    EXPECT_EQ(buffer[12], kSentinel);
    reset();
    EXPECT_EQ(m.getSectionKeyNames(buffer, 9), 7u); // cut: size - 2
    EXPECT_EQ(std::wstring(buffer, 9), std::wstring(L"alpha\0B\0\0", 9));
    EXPECT_EQ(buffer[9], kSentinel);
    reset();
    // Cut just after a name: its NUL and one more, and the last cell left as it was.
    EXPECT_EQ(m.getSectionKeyNames(buffer, 8), 6u);
    EXPECT_EQ(std::wstring(buffer, 8), std::wstring(L"alpha\0\0", 7) + kSentinel);

    // The length query answers through the count only.
    int count = -1;
    EXPECT_EQ(m.getSectionKeyNames(&count, nullptr, 0), 0u);
    EXPECT_GE(count, 12);
    count = -1;
    reset();
    EXPECT_EQ(m.getSectionKeyNames(&count, buffer, 32), 11u); // with a buffer: the buffer form
    EXPECT_EQ(count, 0);

    m.setSection(nullptr);
    count = -1;
    EXPECT_EQ(m.getSectionKeyNames(&count, nullptr, 0), 0u);
    EXPECT_EQ(count, 0);
    reset();
    EXPECT_EQ(m.getSectionKeyNames(buffer, 10), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], kSentinel);
    EXPECT_EQ(m.getSectionKeyNames(nullptr, nullptr, 0), 0u);
}

// The heap fails while the names are copied: the exception passes, the names appended before
// stay; a key list that gets no storage is neither filled nor read.
TEST_F(SectionsKeysTest, FailedAllocationsWhileListing) {
    namespace seam = TarvoSDK::Util::MemoryTesting;
    write(L"a.ini", "[One]\n[Two]\n[Three]\nk=1\n");
    ExposedManager m = managerOn(L"a.ini", L"Three");
    TarvoSDK::Array<WStr> names;
    ASSERT_TRUE(names.SetLengthReserved(8));

    m.getAllSectionNames(names);
    const auto before = seam::AllocationCount();
    m.getAllSectionNames(names);
    const auto perCall = seam::AllocationCount() - before;
    ASSERT_GE(perCall, 1u);
    seam::FailAllocations(perCall - 1); // the copy of the last name
    EXPECT_THROW(m.getAllSectionNames(names), std::bad_alloc);
    EXPECT_EQ(namesOf(names), (Names{L"One", L"Two"}));

    int count = 0;
    const auto beforeQuery = seam::AllocationCount();
    m.getSectionKeyNames(&count, nullptr, 0);
    const auto perQuery = seam::AllocationCount() - beforeQuery;
    seam::Reset();
    seam::SetOutOfMemoryReturns(true);
    seam::FailAllocations(perQuery); // the buffer for the key list
    EXPECT_EQ(m.getSectionKeyNames(names), 0);
    EXPECT_EQ(seam::OutOfMemoryReports(), 1u);
    EXPECT_TRUE(namesOf(names).empty());
    seam::Reset();
    EXPECT_EQ(m.getSectionKeyNames(names), 1);
    EXPECT_EQ(namesOf(names), Names{L"k"});
}

TEST_F(SectionsKeysTest, KeyExists) {
    write(L"a.ini", "[A]\nalpha=1\nBeta=\n[B]\nonlyB=1\n");
    ExposedManager m = managerOn(L"a.ini", L"A");
    struct Row {
        const wchar_t* key;
        int found;
    };
    const Row rows[] = {{L"alpha", 1},  {L"ALPHA", 1}, {L"beta", 1}, {L"alph", 0},
                        {L"alphas", 0}, {L"onlyB", 0}, {L"", 0}};
    for (const Row& row : rows)
        EXPECT_EQ(m.keyExists(row.key), row.found) << Narrow(row.key);
    EXPECT_EQ(m.keyExists(nullptr), 0);

    m.setSection(nullptr); // the old section's keys are not asked for
    EXPECT_EQ(m.keyExists(L"alpha"), 0);
    m.setSection(L"Missing");
    EXPECT_EQ(m.keyExists(L"alpha"), 0);
    ExposedManager missing = managerOn(L"missing.ini", L"A");
    EXPECT_EQ(missing.keyExists(L"alpha"), 0);
}

} // namespace
} // namespace tarvo_test
