// A new user's first runs on a fresh home: the README's first program (examples/first), run
// twice in child processes, finds what its first run stored; a default file that another
// installation wrote, or that names no installation, is still moved aside at the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProfileSandbox.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;

class FirstUseTest : public ::testing::Test {
protected:
    // Per-user folders of this test only, and a home of its own for everything else that a
    // program might keep per user.
    tarvo_test::ProfileSandbox sandbox;
    const fs::path home = sandbox.temp().path() / "home";

    ChildResult firstProgram() const {
        const std::wstring h = home.wstring();
        const std::vector<tarvo_test::EnvChange> env = {
            {L"HOME", h},
            {L"XDG_CACHE_HOME", h + L"/.cache"},
            {L"XDG_RUNTIME_DIR", std::nullopt},
        };
        ChildResult r = tarvo_test::RunChild(tarvo_test::SiblingProgram("tarvo-first"), {}, env);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        return r;
    }
    fs::path backup() const { return fs::path(sandbox.iniFile()) += ".backup"; }
};

TEST_F(FirstUseTest, TheFirstProgramFindsWhatItsLastRunStored) {
    fs::create_directories(home);
    EXPECT_NE(firstProgram().out.find("run 1;"), std::string::npos);
    const ChildResult second = firstProgram();
    EXPECT_NE(second.out.find("run 2;"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("settings file: " + tarvo_test::Narrow(sandbox.iniFile().wstring())),
              std::string::npos)
        << second.out;
    EXPECT_NE(firstProgram().out.find("run 3;"), std::string::npos);
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(FirstUseTest, AFileOfAnotherInstallationOrOfNoneIsStillMovedAside) {
    fs::create_directories(home);
    const std::string rows[] = {
        "[Directories]\nInstallPath=" + tarvo_test::Narrow((home / "elsewhere").wstring()) +
            "\n[Viewport]\nRuns=5\n",
        "[Viewport]\nRuns=5\n",
    };
    for (const std::string& bytes : rows) {
        SCOPED_TRACE(bytes);
        tarvo_test::WriteBytes(sandbox.iniFile(), bytes);
        EXPECT_NE(firstProgram().out.find("run 1;"), std::string::npos);
        EXPECT_EQ(tarvo_test::ReadBytes(backup()), bytes);
        // The file that replaced it is this installation's own.
        EXPECT_NE(firstProgram().out.find("run 2;"), std::string::npos);
        EXPECT_EQ(tarvo_test::ReadBytes(backup()), bytes);
        fs::remove(sandbox.iniFile());
        fs::remove(backup());
    }
}

} // namespace
