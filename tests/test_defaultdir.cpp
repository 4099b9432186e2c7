// DefaultDir: the 52 rows, the one-time adjustment of the CSIDL column under every combination
// of the host's modes (each in a fresh child process), bounds, copies and concurrent first use.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/DefaultDir.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/HostTesting.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo_test::Narrow;

// Checks DefaultDir against a table written out by hand. Because the adjustment happens once per
// process, the tests that depend on the modes start a probe program with the modes in its
// environment, then parse the labelled, tab-separated lines it prints and pick them by label. The
// singleton tests run in this process and check only what holds under any modes.
struct Row {
    const char* key;
    int dir;
    int csid; // as built
};

// The table as the host relies on it, row by row.
const Row kRows[52] = {
    {"Fonts", 20283, 2},
    {"Scenes", 20284, -1},
    {"Import", 20285, -1},
    {"Export", 20286, -1},
    {"Help", 20287, 2},
    {"Expressions", 20288, -1},
    {"Previews", 20552, -1},
    {"Images", 20601, -1},
    {"Sounds", 20602, -1},
    {"PlugCFG", 20603, 28},
    {"TarvoStart", 20604, -1},
    {"VideoPost", 20605, -1},
    {"Pellix Drivers", 20790, 2},
    {"AutoBackup", 20804, -1},
    {"Materials", 20895, -1},
    {"Scripts", 20985, 2},
    {"Startup Scripts", 20986, 2},
    {"Defaults", 21154, 2},
    {"RenderPresets", 23174, -1},
    {"Dummy", 20147, 0},
    {"Dummy", 20147, 0},
    {"RenderOutput", 20145, -1},
    {"Animations", 21073, -1},
    {"Archives", 21077, -1},
    {"Photometric", 21079, -1},
    {"RenderAssets", 21081, -1},
    {"Additional Scripts", 21083, 26},
    {"Additional Macros", 21085, 26},
    {"Additional Startup Scripts", 21091, 26},
    {"Temp", 21088, 26},
    {"Additional Icons", 21092, 26},
    {"TarvoData", 0, 26},
    {"ProjectFolder", 0, 5},
    {"Downloads", 21047, -1},
    {"BitmapProxies", 21128, -1},
    {"Assemblies", 20370, 2},
    {"Page File", 21088, 26},
    {"Hardware Shaders Cache", 20603, 26},
    {"PlugCFG_ln", 21311, 28},
    {"Dummy", 20147, 0},
    {"Dummy", 20147, 0},
    {"Dummy", 20147, 0},
    {"Dummy", 20147, 0},
    {"Additional Startup Templates", 21138, 5},
    {"System Image", 20601, 2},
    {"System Photometric", 21079, 2},
    {"System Sound", 20602, 2},
    {"Fluid Simulations", 21082, -1},
    {"User Settings", 20621, 40},
    {"User Tools", 24122, 40},
    {"Dummy", 20147, 0},
    {"Dummy", 20147, 0},
};

struct Modes {
    bool roaming;
    bool profileDirectories;
    bool lowIntegrity;
};

// The CSIDL id of row i after the adjustment, worked out from the rules directly.
int expectedCsid(int i, const Modes& m) {
    int csid = kRows[i].csid;
    // Applies to every row built with 26. Row 32 is built with 5, so this step never touches it.
    if (!m.roaming && csid == 26)
        csid = 28;
    // Low integrity is tested last and therefore wins. With both profile directories off and low
    // integrity on, row 32 goes from 5 to 2 and then to 28.
    if (i == 32) {
        if (!m.profileDirectories)
            csid = 2;
        if (m.lowIntegrity)
            csid = 28;
    }
    return csid;
}

// Sets all three variables, using "0" for off instead of leaving them out, so values inherited
// from the parent's environment cannot decide a case.
std::vector<tarvo_test::EnvChange> envFor(const Modes& m) {
    return {{L"TARVOUTIL_ROAMING", std::wstring(m.roaming ? L"1" : L"0")},
            {L"TARVOUTIL_PROFILE_DIRS", std::wstring(m.profileDirectories ? L"1" : L"0")},
            {L"TARVOUTIL_LOW_INTEGRITY", std::wstring(m.lowIntegrity ? L"1" : L"0")}};
}

// The probe's output as lines of tab-separated fields.
std::vector<std::vector<std::string>> runProbe(const char* mode,
                                               const std::vector<tarvo_test::EnvChange>& env) {
    const auto result = tarvo_test::RunChild(tarvo_test::SiblingProgram("probe_defaultdir"),
                                             {tarvo_test::Widen(mode)}, env);
    // A failed child does not stop the parsing; its error text goes into the message, and the size
    // checks in the tests catch missing lines.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the newline. On Windows a carriage return could remain and turn a
        // last field of "26" into "26\r".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        std::string field;
        while (std::getline(fieldsIn, field, '\t'))
            fields.push_back(field);
        // Blank lines are dropped, so each kept line has at least a label and linesOf can read
        // fields[0] without a check.
        if (!fields.empty())
            lines.push_back(fields);
    }
    return lines;
}

// Keeps the order of the output, which lets the tests use a position in the result as the row
// number. The label stays in field 0, so data starts at field 1.
std::vector<std::vector<std::string>> linesOf(const std::vector<std::vector<std::string>>& all,
                                              const std::string& label) {
    std::vector<std::vector<std::string>> picked;
    for (const auto& fields : all) {
        if (fields[0] == label)
            picked.push_back(fields);
    }
    return picked;
}

std::map<std::string, std::vector<std::string>>
countsOf(const std::vector<std::vector<std::string>>& all) {
    std::map<std::string, std::vector<std::string>> counts;
    // Keyed by the phase name, with the three query counts kept as text. A line needs five fields,
    // and a repeated phase would replace the earlier one.
    for (const auto& fields : linesOf(all, "counts"))
        counts[fields[1]] = {fields[2], fields[3], fields[4]};
    return counts;
}

TEST(DefaultDirTable, RowsAsBuiltBeforeFirstUse) {
    const auto lines = runProbe("built", {});
    const auto size = linesOf(lines, "size");
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0][1], "52");
    const auto rows = linesOf(lines, "row");
    // Stops the test on a short output, since the loop below indexes all 52 rows.
    ASSERT_EQ(rows.size(), 52u);
    for (int i = 0; i < 52; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i][1], std::to_string(i));
        EXPECT_EQ(rows[i][2], kRows[i].key);
        EXPECT_EQ(rows[i][3], std::to_string(kRows[i].dir));
        EXPECT_EQ(rows[i][4], std::to_string(kRows[i].csid));
    }
}

TEST(DefaultDirTable, AdjustedColumnUnderEveryCombinationOfModes) {
    for (int bits = 0; bits < 8; ++bits) {
        // Each bit is one mode. For example, bits = 5 turns on roaming and low integrity but not
        // profile directories, so row 32 must end as 28.
        const Modes modes{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        SCOPED_TRACE("roaming " + std::to_string(modes.roaming) + ", profile directories " +
                     std::to_string(modes.profileDirectories) + ", low integrity " +
                     std::to_string(modes.lowIntegrity));
        const auto lines = runProbe("adjusted", envFor(modes));

        // The first call asks each of the three questions once; later calls and copies none.
        auto counts = countsOf(lines);
        // Checked first because operator[] below would quietly add an empty entry for a phase that
        // was not printed.
        ASSERT_EQ(counts.size(), 4u);
        for (int q = 0; q < 3; ++q) {
            // Measured against "before", so the test does not assume that the counters start at
            // zero.
            EXPECT_EQ(std::stoi(counts["first"][q]), std::stoi(counts["before"][q]) + 1);
            EXPECT_EQ(counts["second"][q], counts["first"][q]);
            EXPECT_EQ(counts["copies"][q], counts["first"][q]);
        }
        ASSERT_EQ(linesOf(lines, "same-object").size(), 1u);
        EXPECT_EQ(linesOf(lines, "same-object")[0][1], "1");
        ASSERT_EQ(linesOf(lines, "num").size(), 1u);
        EXPECT_EQ(linesOf(lines, "num")[0][1], "52");

        // Copied and assigned tables must carry the adjusted column too, not the column as built.
        for (const char* label : {"row", "copy", "assigned"}) {
            const auto rows = linesOf(lines, label);
            ASSERT_EQ(rows.size(), 52u) << label;
            for (int i = 0; i < 52; ++i) {
                SCOPED_TRACE(std::string(label) + " " + std::to_string(i));
                EXPECT_EQ(rows[i][2], kRows[i].key);
                EXPECT_EQ(rows[i][3], std::to_string(kRows[i].dir));
                EXPECT_EQ(rows[i][4], std::to_string(expectedCsid(i, modes)));
            }
        }
        // The rows that the adjustment may move, spelled out.
        const auto rows = linesOf(lines, "row");
        // Literal values, independent of expectedCsid, so a mistake in that helper cannot hide
        // here.
        EXPECT_EQ(rows[32][4], modes.lowIntegrity ? "28" : modes.profileDirectories ? "5" : "2");
        for (int i : {26, 27, 28, 29, 30, 31, 36, 37})
            EXPECT_EQ(rows[i][4], modes.roaming ? "26" : "28") << "row " << i;
        EXPECT_EQ(rows[9][4], "28");
        // Built with 5 like row 32, yet it stays 5 under all modes: that part of the adjustment
        // goes by row, not by value.
        EXPECT_EQ(rows[43][4], "5");
        for (const auto& shared : linesOf(lines, "shared"))
            EXPECT_EQ(shared[2], "1") << "row " << shared[1];
    }
}

TEST(DefaultDirTable, EightThreadsAtFirstUseSeeTheAdjustedTable) {
    // With all modes off, every 26 becomes 28 and row 32 goes from 5 to 2, so a thread that saw
    // the table before or during the adjustment would report a different column.
    const Modes modes{false, false, false};
    const auto lines = runProbe("threads", envFor(modes));
    std::string expected;
    // Joined with a space after each id, including the last, to match the probe's format and
    // compare a whole column as one string.
    for (int i = 0; i < 52; ++i)
        expected += std::to_string(expectedCsid(i, modes)) + " ";
    const auto seen = linesOf(lines, "thread");
    ASSERT_EQ(seen.size(), 8u);
    for (const auto& fields : seen)
        EXPECT_EQ(fields[2], expected) << "thread " << fields[1];
    ASSERT_EQ(linesOf(lines, "same-object").size(), 1u);
    EXPECT_EQ(linesOf(lines, "same-object")[0][1], "1");
    // Only one of them asked the platform.
    const auto counts = countsOf(lines);
    // Asserted first because at() throws if the phase is missing.
    ASSERT_EQ(counts.count("after"), 1u);
    // An absolute 1 is right here: the child process is new, so this is the total over all eight
    // threads.
    for (const auto& count : counts.at("after"))
        EXPECT_EQ(count, "1");
}

TEST(DefaultDirSingleton, SecondCallReturnsTheSameObjectWithoutAskingAgain) {
    const DefaultDir& first = DefaultDir::Instance();
    // Taken after a first Instance() call, so the result does not depend on which tests ran
    // earlier in this process.
    const auto before = TarvoSDK::Util::HostTesting::GetModeQueryCounts();
    const DefaultDir& second = DefaultDir::Instance();
    const auto after = TarvoSDK::Util::HostTesting::GetModeQueryCounts();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(after.profileDirectories, before.profileDirectories);
    EXPECT_EQ(after.roamingProfiles, before.roamingProfiles);
    EXPECT_EQ(after.lowIntegrity, before.lowIntegrity);
}

TEST(DefaultDirSingleton, IndicesOutsideTheTable) {
    const DefaultDir& table = DefaultDir::Instance();
    EXPECT_EQ(table.GetNumDirs(), 52);
    EXPECT_EQ(Narrow(table.GetDirIniKey(0)), "Fonts");
    EXPECT_EQ(Narrow(table.GetDirIniKey(51)), "Dummy");
    // 52 is the first index past the end. A returned id of 0 also occurs inside the table, as in
    // the Dummy rows, so only the null key tells a bad index apart.
    for (int index : {-1, 52, 53, INT_MIN, INT_MAX, INT_MIN + 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table.GetDirIniKey(index), nullptr);
        EXPECT_EQ(table.GetDefaultDirID(index), 0);
        EXPECT_EQ(table.GetDefaultCSID(index), 0);
    }
}

TEST(DefaultDirSingleton, DummyRowsShareOneText) {
    const DefaultDir& table = DefaultDir::Instance();
    const wchar_t* dummy = table.GetDirIniKey(19);
    for (int i : {20, 39, 40, 41, 42, 50, 51}) {
        // Compares pointers, not characters: the rows must share the same storage, and equal text
        // elsewhere would fail.
        EXPECT_EQ(table.GetDirIniKey(i), dummy) << i;
        EXPECT_EQ(table.GetDefaultDirID(i), 20147) << i;
        EXPECT_EQ(table.GetDefaultCSID(i), 0) << i;
    }
}

TEST(DefaultDirSingleton, CopiesAnswerLikeTheSingleton) {
    const DefaultDir& table = DefaultDir::Instance();
    DefaultDir copy(table);
    const DefaultDir other(copy);
    // Assigns over a table already in use and keeps the result, to check that assignment returns
    // the object itself.
    DefaultDir& result = (copy = other);
    EXPECT_EQ(&result, &copy);
    // Runs one step past each end, so copies must also agree on the answers for bad indices. Keys
    // are compared by address, which means copies point to the same texts.
    for (int i = -1; i <= 52; ++i) {
        EXPECT_EQ(copy.GetDirIniKey(i), table.GetDirIniKey(i)) << i;
        EXPECT_EQ(copy.GetDefaultDirID(i), table.GetDefaultDirID(i)) << i;
        EXPECT_EQ(copy.GetDefaultCSID(i), table.GetDefaultCSID(i)) << i;
    }
    EXPECT_EQ(copy.GetNumDirs(), 52);
}

} // namespace
