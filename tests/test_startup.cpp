// getCfgMgr and the start-up block, each case in a child process of its own (the block runs
// once per process): the command-line switches, the token-support variable, the version and
// root variables, the INI rules, the validation that ends the block, a second call, many
// threads at once, and a run that the allocation seam breaks at every step.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/Platform.h"
#include "os/System.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Expansion.h"
#include "tarvoutil/Profile.h"
#include "tests/support/PlatformFacts.h"
#include "tests/support/ProfileSandbox.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo_test::EnvChange;
using tarvo_test::Narrow;
using tarvo_test::ProfileSandbox;
namespace fs = std::filesystem;

const char kNoRule[] = "<none>";
const char kPresetRoot[] = "preset-root";

struct ProbeRun {
    tarvo_test::ChildResult result;
    std::map<std::string, std::string> values;

    std::string operator[](const std::string& name) const {
        const auto it = values.find(name);
        return it == values.end() ? "<missing " + name + ">" : it->second;
    }
    std::string describe() const { return "out:\n" + result.out + "err:\n" + result.err; }
};

// Runs the probe in `mode` with `arguments` after the program's path. The version variables
// hold stale text and the root variable a preset value, so that the run shows what it set.
ProbeRun runProbe(const std::string& mode, const std::vector<std::wstring>& arguments,
                  std::vector<EnvChange> env = {},
                  const fs::path& program = tarvo_test::SiblingProgram("startup_probe")) {
    env.insert(env.begin(), {
                                {L"STARTUP_PROBE_MODE", tarvo_test::Widen(mode)},
                                {L"ZEVR_TARVO_MAJOR_VERSION", std::wstring(L"old")},
                                {L"ZEVR_TARVO_MINOR_VERSION", std::wstring(L"old")},
                                {L"ZEVR_TARVO_ROOT", tarvo_test::Widen(kPresetRoot)},
                            });
    ProbeRun run;
    run.result = tarvo_test::RunChild(program, arguments, env);
    std::size_t start = 0;
    const std::string& out = run.result.out;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            run.values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return run;
}

std::string separator() {
    return Narrow(std::wstring(1, TarvoSDK::os::NativeSeparator()));
}

// A foreign per-user INI file and a plug-in INI file beside it.
void writeForeignFiles(const ProfileSandbox& sandbox) {
    tarvo_test::WriteBytes(sandbox.iniFile(), "[Directories]\r\nInstallPath=elsewhere\r\n");
    tarvo_test::WriteBytes(sandbox.pluginFile(), "[Plugins]\r\nA=1\r\n");
}

void expectForeignFilesMoved(const ProfileSandbox& sandbox) {
    EXPECT_FALSE(fs::exists(sandbox.iniFile()));
    EXPECT_FALSE(fs::exists(sandbox.pluginFile()));
    const fs::path iniBackup = fs::path(sandbox.iniFile()) += ".backup";
    const fs::path pluginBackup = fs::path(sandbox.pluginFile()) += ".backup";
    ASSERT_TRUE(fs::exists(iniBackup));
    ASSERT_TRUE(fs::exists(pluginBackup));
    EXPECT_EQ(tarvo_test::ReadBytes(iniBackup), "[Directories]\r\nInstallPath=elsewhere\r\n");
    EXPECT_EQ(tarvo_test::ReadBytes(pluginBackup), "[Plugins]\r\nA=1\r\n");
}

// The state that a run with token support on (or off) must leave.
void expectTokenSupport(const ProbeRun& run, bool on) {
    EXPECT_EQ(run["expansion"], on ? "1" : "0");
    if (on) {
        EXPECT_EQ(run["root"], run["libdir"]);
        EXPECT_EQ(run["rule_root"], run["libdir"]);
        EXPECT_EQ(run["rule_token"], "%ZEVR_TARVO_ROOT%");
    } else {
        EXPECT_EQ(run["root"], kPresetRoot);
        EXPECT_EQ(run["rule_root"], kNoRule);
    }
}

// Whether the INI engine expands tokens in values of a file with registered rules while token
// support is on (the engine's side of token support, which this test of the start-up needs).
class StartupTest : public ::testing::Test {
protected:
    ProfileSandbox sandbox;

    // The default INI directory that the probe reported, checked against the sandbox's.
    std::string defaultDir(const ProbeRun& run) {
        std::string expected = Narrow(sandbox.profileDir().wstring()) + separator();
        EXPECT_EQ(run["defaultdir"], expected);
        return expected;
    }
};

// --- The command line and the token-support variable -------------------------------------------

struct SwitchRow {
    const char* name;
    std::vector<std::wstring> arguments;
    std::optional<std::wstring> tokenVariable; // nullopt: not set
    // The INI file: empty for the default one, else a name in the default INI directory, or
    // (absolute) the whole path.
    std::string iniFile;
    bool absolute;
    bool tokenSupport;
};

// An absolute name of the platform: a drive path on Windows, a path from the root on POSIX.
const wchar_t* const kAbsoluteName = tarvo_test::kWindowsHost ? L"D:\\cfg\\alt" : L"/abs/cfg/alt";
const char* const kAbsoluteIni = tarvo_test::kWindowsHost ? "D:\\cfg\\alt.ini" : "/abs/cfg/alt.ini";

const SwitchRow kSwitchRows[] = {
    {"no switch", {}, std::nullopt, "", false, false},
    {"-I last", {L"-I"}, std::nullopt, "", false, false},
    {"/i absolute", {L"/i", kAbsoluteName}, std::nullopt, kAbsoluteIni, true, false},
    {"-I alt.INI", {L"-I", L"alt.INI"}, std::nullopt, "alt.INI", false, false},
    {"-I -envvartoken", {L"-I", L"-envvartoken"}, std::nullopt, "-envvartoken.ini", false, false},
    {"-I -envvartoken, variable on",
     {L"-I", L"-envvartoken"},
     L"yes",
     "-envvartoken.ini",
     false,
     true},
    {"-I a.ini -envvartoken",
     {L"-I", L"a.ini", L"-envvartoken"},
     std::nullopt,
     "a.ini",
     false,
     false},
    {"-envvartoken -I a.ini, variable off",
     {L"-envvartoken", L"-I", L"a.ini"},
     L"0",
     "a.ini",
     false,
     true},
    {"two -I", {L"-I", L"first", L"-I", L"second.ini"}, std::nullopt, "first.ini", false, false},
    {"-I name with blanks", {L"-I", L"my settings"}, std::nullopt, "my settings.ini", false, false},
    {"/ENVVARTOKEN", {L"/ENVVARTOKEN"}, std::nullopt, "", false, true},
    {"--envvartoken", {L"--envvartoken"}, std::nullopt, "", false, false},
    {"-I=a.ini", {L"-I=a.ini"}, std::nullopt, "", false, false},
    {"-Ia.ini", {L"-Ia.ini"}, std::nullopt, "", false, false},
    {"variable TRUE", {}, L"TRUE", "", false, true},
    {"variable On", {}, L"On", "", false, true},
    {"variable yes", {}, L"yes", "", false, true},
    {"variable 1", {}, L"1", "", false, true},
    {"variable 0", {}, L"0", "", false, false},
    {"variable false", {}, L"false", "", false, false},
    {"variable empty", {}, L"", "", false, false},
    {"variable leading blank", {}, L" 1", "", false, false},
    {"variable trailing blank", {}, L"yes ", "", false, false},
    {"variable of five characters", {}, L"truer", "", false, false},
};

TEST_F(StartupTest, SwitchesAndVariableDecideIniFileAndTokenSupport) {
    for (const SwitchRow& row : kSwitchRows) {
        SCOPED_TRACE(row.name);
        std::vector<EnvChange> env;
        env.emplace_back(L"ZEVR_TARVO_ENVVAR_TOKEN_SUPPORT", row.tokenVariable);
        const ProbeRun run = runProbe("once", row.arguments, env);
        ASSERT_EQ(run.result.exitCode, 0) << run.describe();
        const std::string dir = defaultDir(run);
        const std::string expectedIni =
            row.absolute ? row.iniFile : dir + (row.iniFile.empty() ? "Tarvo.ini" : row.iniFile);
        EXPECT_EQ(run["ini"], expectedIni);
        EXPECT_EQ(run["major"], "2025");
        EXPECT_EQ(run["minor"], "1");
        expectTokenSupport(run, row.tokenSupport);
    }
}

// --- The validation at the end of the block
// ---------------------------------------------------------

TEST_F(StartupTest, BlockEndsWithValidationOfTheDefaultFileEvenAfterSwitch) {
    writeForeignFiles(sandbox);
    const fs::path other = sandbox.profileDir() / L"other.ini";
    tarvo_test::WriteBytes(other, "[Directories]\r\nInstallPath=elsewhere\r\n");

    const ProbeRun run = runProbe("once", {L"-I", L"other"});
    ASSERT_EQ(run.result.exitCode, 0) << run.describe();
    EXPECT_EQ(run["ini"], Narrow(other.wstring()));
    expectForeignFilesMoved(sandbox);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(fs::path(other) += ".backup"));
}

// With token support on, a file of this installation may record its folder as the root token
// (that is how the engine stores the root folder then); it must still count as this
// installation's.
TEST_F(StartupTest, InstallPathWrittenAsRootTokenBelongsToThisInstallation) {
    tarvo_test::WriteBytes(sandbox.iniFile(), "[Directories]\r\nInstallPath=%ZEVR_TARVO_ROOT%\r\n");
    tarvo_test::WriteBytes(sandbox.pluginFile(), "[Plugins]\r\n");

    const ProbeRun run = runProbe("once", {L"-envvartoken"});
    ASSERT_EQ(run.result.exitCode, 0) << run.describe();
    expectTokenSupport(run, true);
    EXPECT_TRUE(fs::exists(sandbox.iniFile()));
    EXPECT_TRUE(fs::exists(sandbox.pluginFile()));
    EXPECT_FALSE(fs::exists(fs::path(sandbox.iniFile()) += ".backup"));
}

// The library installed below a folder whose path is longer than any fixed 260-character
// buffer: its own path and the recorded InstallPath are both taken whole, so the validation
// recognises its own file and the root variable names the whole folder.
TEST_F(StartupTest, LibraryInALongPathRecognisesItsOwnIniFile) {
    const fs::path installed =
        fs::path(
            Narrow(TarvoSDK::os::Real().ModulePathOf(reinterpret_cast<const void*>(&getCfgMgr))))
            .parent_path();
    fs::path deep = sandbox.temp().path();
    for (char part = 'a'; Narrow(deep.wstring()).size() < 320; ++part)
        deep /= std::string(60, part);
    fs::create_directories(deep);
    for (const auto& entry : fs::directory_iterator(installed)) {
        const std::string name = Narrow(entry.path().filename().wstring());
        const bool library =
            (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) ||
            (name.rfind("libtarvo", 0) == 0 && name.find(".so") != std::string::npos);
        if (library)
            fs::copy_file(entry.path(), deep / entry.path().filename());
    }
    // The program itself stays in a short folder (a program path that long cannot be started
    // everywhere) and finds the copied libraries through the library search path.
    const fs::path probe = tarvo_test::SiblingProgram("startup_probe");
    const fs::path programDir = sandbox.temp().path() / "program";
    fs::create_directories(programDir);
    fs::copy_file(probe, programDir / probe.filename());
    const EnvChange searchPath = tarvo_test::LibrarySearchPathFirst(deep);
    const std::string deepText = Narrow(deep.wstring());
    const std::string ini = "[Directories]\r\nInstallPath=" + deepText + "\r\n";
    tarvo_test::WriteBytes(sandbox.iniFile(), ini);

    const ProbeRun run =
        runProbe("once", {L"-envvartoken"}, {searchPath}, programDir / probe.filename());
    ASSERT_EQ(run.result.exitCode, 0) << run.describe();
    EXPECT_EQ(run["libdir"], deepText);
    EXPECT_EQ(run["root"], deepText);
    EXPECT_EQ(tarvo_test::ReadBytes(sandbox.iniFile()), ini);
    EXPECT_FALSE(fs::exists(fs::path(sandbox.iniFile()) += ".backup"));
}

// --- Once per process ---------------------------------------------------------------------------

TEST_F(StartupTest, SecondCallReturnsSameManagerAndDoesNothing) {
    const ProbeRun run = runProbe("twice", {L"-envvartoken", L"-I", L"first"});
    ASSERT_EQ(run.result.exitCode, 0) << run.describe();
    const std::string dir = defaultDir(run);
    EXPECT_EQ(run["first_ini"], dir + "first.ini");
    EXPECT_EQ(run["first_expansion"], "1");
    EXPECT_EQ(run["first_rule_root"], run["libdir"]);

    // The probe changed all of it between the calls; the second call put nothing back.
    EXPECT_EQ(run["same"], "1");
    EXPECT_EQ(run["ini"], dir + "changed-by-probe.ini");
    EXPECT_EQ(run["major"], "changed-by-probe");
    EXPECT_EQ(run["minor"], "changed-by-probe");
    EXPECT_EQ(run["root"], "changed-by-probe");
    EXPECT_EQ(run["expansion"], "0");
    EXPECT_EQ(run["rule_root"], kNoRule);
    EXPECT_EQ(run["second_profile_queries"], "0");
    EXPECT_EQ(run["second_ini_still_present"], "1");
}

TEST_F(StartupTest, ConcurrentFirstCallsRunTheBlockOnceAndWaitForIt) {
    writeForeignFiles(sandbox);
    const ProbeRun threaded = runProbe("threads", {L"-envvartoken", L"-I", L"alt"});
    ASSERT_EQ(threaded.result.exitCode, 0) << threaded.describe();
    EXPECT_EQ(threaded["threads_same"], "1");
    EXPECT_EQ(threaded["threads_saw_moved_file"], "1");
    expectForeignFilesMoved(sandbox);
    expectTokenSupport(threaded, true);

    // The same start-up on one thread asks the mode queries as often: the block ran once.
    ProfileSandbox second;
    writeForeignFiles(second);
    const ProbeRun single = runProbe("once", {L"-envvartoken", L"-I", L"alt"});
    ASSERT_EQ(single.result.exitCode, 0) << single.describe();
    EXPECT_EQ(threaded["block_profile_queries"], single["block_profile_queries"]);
}

// Every allocation of the platform heap fails once in turn. Each failure passes to the caller
// and leaves the start-up pending; the call that finally succeeds has run the block from its
// first step to its last.
TEST_F(StartupTest, ExceptionInTheBlockLeavesItPendingForTheNextCall) {
    writeForeignFiles(sandbox);
    const ProbeRun run = runProbe("oom", {L"-envvartoken", L"-I", L"alt"});
    ASSERT_EQ(run.result.exitCode, 0) << run.describe();
    EXPECT_NE(run["failures_before_versions"], "0");
    EXPECT_NE(run["failures_after_versions"], "0");
    const std::string dir = defaultDir(run);
    EXPECT_EQ(run["ini"], dir + "alt.ini");
    EXPECT_EQ(run["major"], "2025");
    EXPECT_EQ(run["minor"], "1");
    expectTokenSupport(run, true);
    expectForeignFilesMoved(sandbox);
    EXPECT_EQ(run["later_call_ok"], "1");
}

} // namespace
