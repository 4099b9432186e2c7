// tarvo-ini, run as a child process: every command in both output forms, typed writes and the
// refusal of text a type cannot hold, refused structure, every exit status, a file in a missing
// folder, the process-wide manager with the start-up's switches, and the output encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/JsonReader.h"
#include "tests/support/ProfileSandbox.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::Json;
using tarvo_test::JsonReader;
using tarvo_test::Narrow;
using tarvo_test::Widen;

// Sections with a repeated section (in another case), a repeated key and a comment.
const char kFixture[] = "; settings of the demo\n"
                        "[General]\n"
                        "Name=Demo\n"
                        "name=Second\n"
                        "[Viewport]\n"
                        "Width=640\n"
                        "Empty=\n"
                        "Text=abc\n"
                        "[general]\n"
                        "Extra=1\n";

std::string describe(const ChildResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nout:\n" + r.out + "err:\n" + r.err;
}

// The run printed nothing to standard error and ended with 0.
void expectSuccess(const ChildResult& r) {
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.err, "") << describe(r);
}

// The run ended with `status`, printed nothing to standard output, and exactly one line to
// standard error, which names the problem.
void expectFailure(const ChildResult& r, int status, const std::string& message) {
    EXPECT_EQ(r.exitCode, status) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << describe(r);
    EXPECT_EQ(r.err.rfind("tarvo-ini: ", 0), 0u) << describe(r);
    EXPECT_NE(r.err.find(message), std::string::npos) << "expected '" << message << "'\n"
                                                      << describe(r);
}

Json parseJson(const ChildResult& r) {
    const auto json = JsonReader::Parse(r.out);
    EXPECT_TRUE(json.has_value()) << "not valid JSON:\n" << describe(r);
    return json.value_or(Json());
}

// Restores the current folder on destruction.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedCurrentFolder() { fs::current_path(previous_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    fs::path previous_;
};

class TarvoIniTest : public ::testing::Test {
protected:
    // Profile mode with folders of this test only; a normal integrity level everywhere.
    tarvo_test::ProfileSandbox sandbox;
    tarvo_test::ScopedEnv integrity{L"TARVOUTIL_LOW_INTEGRITY", L"0"};
    fs::path file = sandbox.temp().path() / "Settings.ini";

    static ChildResult tool(const std::vector<std::wstring>& args,
                            const std::vector<tarvo_test::EnvChange>& env = {}) {
        return tarvo_test::RunChild(tarvo_test::SiblingProgram("tarvo-ini"), args, env);
    }
    // The tool on `file` through --file.
    ChildResult onFile(std::vector<std::wstring> args) const {
        args.insert(args.begin(), {L"--file", file.wstring()});
        return tool(args);
    }
    void writeFixture() const { tarvo_test::WriteBytes(file, kFixture); }
    std::string fileBytes() const { return tarvo_test::ReadBytes(file); }
};

// ---- Values -------------------------------------------------------------------------------

TEST_F(TarvoIniTest, StringValuesRoundTripInBothOutputForms) {
    // Quotes and backslashes inside, a TAB and a control character, text beyond the Basic
    // Multilingual Plane: JSON must escape the first ones and keep the rest as UTF-8.
    const std::string value = "say \"hi\" \\ a\tb\x01 \xC3\xBC \xF0\x9F\x98\x80 end";
    expectSuccess(onFile({L"set", L"General", L"Name", Widen(value)}));

    const ChildResult plain = onFile({L"get", L"General", L"Name"});
    expectSuccess(plain);
    EXPECT_EQ(plain.out, value + "\n");

    const ChildResult json = onFile({L"--json", L"get", L"general", L"NAME"});
    expectSuccess(json);
    EXPECT_NE(json.out.find("\\\"hi\\\" \\\\ a\\tb\\u0001"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\xF0\x9F\x98\x80"), std::string::npos) << json.out;
    const Json object = parseJson(json);
    EXPECT_EQ(object["section"].text, "general");
    EXPECT_EQ(object["key"].text, "NAME");
    EXPECT_EQ(object["type"].text, "string");
    EXPECT_EQ(object["value"].text, value);

    // An empty value is a value.
    expectSuccess(onFile({L"set", L"General", L"Blank", L""}));
    const ChildResult blank = onFile({L"get", L"General", L"Blank"});
    expectSuccess(blank);
    EXPECT_EQ(blank.out, "\n");
}

struct TypedRow {
    const char* name;
    const wchar_t* type;
    const wchar_t* input;
    const char* stored;    // the text in the file
    const char* shown;     // what get prints
    const char* jsonValue; // the value member of get --json
};

TEST_F(TarvoIniTest, TypedWritesStoreTheLibrarysTextAndReadBack) {
    const TypedRow rows[] = {
        {"int", L"int", L"640", "640", "640", "640"},
        {"int_minimum", L"int", L"-2147483648", "-2147483648", "-2147483648", "-2147483648"},
        {"int_plus_sign", L"int", L"+7", "7", "7", "7"},
        {"uint_hex", L"uint", L"0xFF", "255", "255", "255"},
        {"uint_maximum", L"uint", L"4294967295", "4294967295", "4294967295", "4294967295"},
        {"bool_yes", L"bool", L"yes", "1", "true", "true"},
        {"bool_off", L"bool", L"OFF", "0", "false", "false"},
        {"float", L"float", L"2.5", "2.500000", "2.5", "2.5"},
        {"float_six_decimals", L"float", L"3.14159265", "3.141593", "3.141593", "3.141593"},
        {"int_list", L"int-list", L" 1 -2\t 3 ", "1 -2 3", "1 -2 3", "[1,-2,3]"},
        {"uint_list", L"uint-list", L"7 0x10", "7 16", "7 16", "[7,16]"},
        {"float_list", L"float-list", L"0.5 2", "0.500000 2.000000", "0.5 2", "[0.5,2]"},
        {"string", L"string", L"-1 x", "-1 x", "-1 x", "\"-1 x\""},
    };
    for (const TypedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ChildResult set =
            onFile({L"--json", L"--type", row.type, L"set", L"T", L"K", L"--", row.input});
        expectSuccess(set);
        // The text in the file, as a string read gives it (new files are UTF-16 on Windows).
        EXPECT_EQ(onFile({L"get", L"T", L"K"}).out, std::string(row.stored) + "\n");
        // set --json shows what the typed read now gives.
        EXPECT_NE(set.out.find(std::string("\"value\":") + row.jsonValue + "}"), std::string::npos)
            << set.out;

        const ChildResult plain = onFile({L"--type=" + std::wstring(row.type), L"get", L"T", L"K"});
        expectSuccess(plain);
        EXPECT_EQ(plain.out, std::string(row.shown) + "\n");

        const ChildResult json = onFile({L"--json", L"--type", row.type, L"get", L"T", L"K"});
        expectSuccess(json);
        EXPECT_NE(json.out.find(std::string("\"value\":") + row.jsonValue + "}"), std::string::npos)
            << json.out;
        parseJson(json);
    }
}

TEST_F(TarvoIniTest, TextTheTypeCannotHoldIsRefusedAndNothingIsWritten) {
    writeFixture();
    const std::string before = fileBytes();
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"int", L"abc"},
        {L"int", L"12abc"},
        {L"int", L"1.5"},
        {L"int", L"2147483648"},
        {L"int", L""},
        {L"int", L"+-1"},
        {L"uint", L"-1"},
        {L"uint", L"4294967296"},
        {L"uint", L"0x"},
        {L"bool", L"maybe"},
        {L"float", L"2,5"},
        {L"float", L"nan"},
        {L"float", L"1e39"},
        {L"int-list", L""},
        {L"int-list", L"1 x"},
        {L"uint-list", L"1 -2"},
        {L"float-list", L"1,5 2"},
    };
    for (const auto& [type, text] : rows) {
        SCOPED_TRACE(Narrow(std::wstring(type) + L" " + text));
        expectFailure(onFile({L"--type", type, L"set", L"Viewport", L"Width", L"--", text}), 2,
                      "nothing was written");
        EXPECT_EQ(fileBytes(), before);
    }
    expectFailure(onFile({L"--type", L"int", L"set", L"S", L"K", L"abc"}), 2,
                  "'abc' is not an int");
}

TEST_F(TarvoIniTest, TextThatWouldChangeTheFilesStructureIsRefused) {
    writeFixture();
    const std::string before = fileBytes();
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        const char* reason;
    } rows[] = {
        {L"Viewport", L"Width", L"1\n[Injected]\nk=v", "the value contains a line break"},
        {L"Viewport", L"Width", L"1\r2", "the value contains a line break"},
        {L"View\nport", L"Width", L"1", "the section name contains a line break"},
        {L"Viewport", L"a=b", L"1", "the key name contains '='"},
        {L"Viewport", L"[Injected]", L"1", "the key name starts with '['"},
        {L"Viewport", L" ;hidden", L"1", "the key name starts with ';'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        expectFailure(onFile({L"set", row.section, row.key, row.value}), 2, row.reason);
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(TarvoIniTest, ReadsThatFindNothingOrAnInvalidValue) {
    writeFixture();
    expectFailure(onFile({L"get", L"Viewport", L"Height"}), 1,
                  "no key 'Height' in section [Viewport]");
    expectFailure(onFile({L"get", L"Missing", L"Width"}), 1, "no section [Missing]");
    // A message stays on one line whatever the names hold.
    expectFailure(onFile({L"get", L"Viewport", L"K\nL"}), 1, "no key 'K\\nL'");
    // An empty value holds no number; text that is no unsigned number is not a uint.
    expectFailure(onFile({L"--type", L"int", L"get", L"Viewport", L"Empty"}), 1, "is empty");
    expectFailure(onFile({L"--type", L"uint", L"get", L"Viewport", L"Text"}), 2,
                  "holds 'abc', which is not a valid uint");
    expectFailure(onFile({L"--type", L"int-list", L"get", L"Viewport", L"Text"}), 2,
                  "not a valid int-list");
    // The library reads text without digits as the int 0 (and the bool false).
    const ChildResult asInt = onFile({L"--type", L"int", L"get", L"Viewport", L"Text"});
    expectSuccess(asInt);
    EXPECT_EQ(asInt.out, "0\n");
}

// ---- Sections and keys ----------------------------------------------------------------------

TEST_F(TarvoIniTest, SectionsKeysAndListsShowEachNameOnce) {
    writeFixture();
    const ChildResult sections = onFile({L"sections"});
    expectSuccess(sections);
    EXPECT_EQ(sections.out, "General\nViewport\n");
    const Json sectionsJson = parseJson(onFile({L"--json", L"sections"}));
    ASSERT_EQ(sectionsJson.items.size(), 2u);
    EXPECT_EQ(sectionsJson.items[1].text, "Viewport");

    const ChildResult keys = onFile({L"keys", L"GENERAL"});
    expectSuccess(keys);
    EXPECT_EQ(keys.out, "Name\nExtra\n");
    EXPECT_EQ(parseJson(onFile({L"--json", L"keys", L"Viewport"})).items.size(), 3u);

    const ChildResult list = onFile({L"list", L"general"});
    expectSuccess(list);
    EXPECT_EQ(list.out, "Name=Demo\nExtra=1\n");
    const Json listJson = parseJson(onFile({L"list", L"--json", L"General"}));
    EXPECT_EQ(listJson["Name"].text, "Demo");
    EXPECT_EQ(listJson["Extra"].text, "1");

    const ChildResult all = onFile({L"list"});
    expectSuccess(all);
    EXPECT_EQ(all.out,
              "[General]\nName=Demo\nExtra=1\n\n[Viewport]\nWidth=640\nEmpty=\nText=abc\n");
    const Json allJson = parseJson(onFile({L"--json", L"list"}));
    ASSERT_EQ(allJson.members.size(), 2u);
    EXPECT_EQ(allJson["Viewport"]["Width"].text, "640");
    EXPECT_EQ(allJson["Viewport"]["Empty"].text, "");

    expectFailure(onFile({L"keys", L"Missing"}), 1, "no section [Missing]");
    expectFailure(onFile({L"list", L"Missing"}), 1, "no section [Missing]");

    // Case folds beyond ASCII, as the engine reads.
    tarvo_test::WriteBytes(file, "[\xC3\x84nderung]\nA=1\n[\xC3\xA4nderung]\nB=2\n");
    const ChildResult folded = onFile({L"sections"});
    expectSuccess(folded);
    EXPECT_EQ(folded.out, "\xC3\x84nderung\n");
    EXPECT_EQ(onFile({L"list", Widen("\xC3\xA4NDERUNG")}).out, "A=1\nB=2\n");
}

TEST_F(TarvoIniTest, ExistsAnswersWithItsExitStatus) {
    writeFixture();
    const struct {
        std::vector<std::wstring> args;
        int status;
    } rows[] = {
        {{L"exists", L"viewport"}, 0},
        {{L"exists", L"Viewport", L"width"}, 0},
        {{L"exists", L"Viewport", L"Height"}, 1},
        {{L"exists", L"Missing"}, 1},
        {{L"exists", L"Missing", L"Width"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.args.back()));
        const ChildResult plain = onFile(row.args);
        EXPECT_EQ(plain.exitCode, row.status) << describe(plain);
        EXPECT_EQ(plain.out + plain.err, "");
        std::vector<std::wstring> args = row.args;
        args.insert(args.begin(), L"--json");
        const ChildResult json = onFile(args);
        EXPECT_EQ(json.exitCode, row.status);
        EXPECT_EQ(parseJson(json)["exists"].boolean, row.status == 0);
    }
}

TEST_F(TarvoIniTest, UnsetAndRemoveSectionDeleteOnlyWhatExists) {
    writeFixture();
    expectSuccess(onFile({L"unset", L"Viewport", L"width"}));
    EXPECT_EQ(fileBytes().find("Width"), std::string::npos);
    expectFailure(onFile({L"unset", L"Viewport", L"Width"}), 1, "no key 'Width'");

    const ChildResult json = onFile({L"--json", L"unset", L"Viewport", L"Text"});
    expectSuccess(json);
    EXPECT_TRUE(parseJson(json)["removed"].boolean);

    // Every copy of a repeated section goes.
    const Json removed = parseJson(onFile({L"--json", L"remove-section", L"GENERAL"}));
    EXPECT_EQ(removed["section"].text, "GENERAL");
    EXPECT_EQ(fileBytes().find("Extra"), std::string::npos) << fileBytes();
    EXPECT_EQ(fileBytes().find("Name"), std::string::npos) << fileBytes();
    EXPECT_NE(fileBytes().find("; settings of the demo\n"), std::string::npos);
    expectFailure(onFile({L"remove-section", L"General"}), 1, "no section [General]");
    expectSuccess(onFile({L"remove-section", L"Viewport"}));
    const ChildResult none = onFile({L"sections"});
    expectSuccess(none);
    EXPECT_EQ(none.out, "");
}

// ---- Files and folders --------------------------------------------------------------------

TEST_F(TarvoIniTest, AFileInAMissingFolder) {
    file = sandbox.temp().path() / "missing" / "Settings.ini";
    expectFailure(onFile({L"set", L"S", L"K", L"V"}), 2, "does not exist");
    EXPECT_FALSE(fs::exists(file.parent_path()));
    expectFailure(onFile({L"get", L"S", L"K"}), 1, "no section [S]");
    const ChildResult sections = onFile({L"--json", L"sections"});
    expectSuccess(sections);
    EXPECT_TRUE(parseJson(sections).items.empty());
    const Json path = parseJson(onFile({L"--json", L"path"}));
    EXPECT_FALSE(path["exists"].boolean);
}

TEST_F(TarvoIniTest, RelativeFileNamesMeanTheCurrentFolder) {
    const ScopedCurrentFolder inTemp(sandbox.temp().path());
    expectSuccess(tool({L"--file", L"relative.ini", L"set", L"S", L"K", L"1"}));
    EXPECT_TRUE(fs::exists(sandbox.temp().path() / "relative.ini"));
    // The manager's rule: ".ini" is appended to a name without it.
    expectSuccess(tool({L"--file=plain", L"set", L"S", L"K", L"1"}));
    EXPECT_TRUE(fs::exists(sandbox.temp().path() / "plain.ini"));
    EXPECT_FALSE(fs::exists(sandbox.profileDir() / "relative.ini"));
    const Json path = parseJson(tool({L"--json", L"--file", L"relative.ini", L"path"}));
    EXPECT_EQ(fs::path(Widen(path["file"].text)), sandbox.temp().path() / "relative.ini");
    EXPECT_EQ(path["chosenBy"].text, "--file");
}

// ---- The process-wide manager -------------------------------------------------------------

TEST_F(TarvoIniTest, WithoutFileTheStartUpsSwitchesChooseTheFile) {
    // -I in its forms, also after the command; -envvartoken is taken and skipped.
    expectSuccess(tool({L"set", L"-I", file.wstring(), L"S", L"K", L"one"}));
    EXPECT_TRUE(fs::exists(file));
    const ChildResult get = tool({L"get", L"S", L"K", L"/i", file.wstring()});
    expectSuccess(get);
    EXPECT_EQ(get.out, "one\n");
    const ChildResult token = tool({L"-ENVVARTOKEN", L"-I", file.wstring(), L"get", L"S", L"K"});
    expectSuccess(token);
    EXPECT_EQ(token.out, "one\n");
    const Json path = parseJson(tool({L"--json", L"path", L"-I", file.wstring()}));
    EXPECT_EQ(fs::path(Widen(path["file"].text)), file);
    EXPECT_EQ(path["chosenBy"].text, "-I");

    // Command lines that the start-up would read otherwise than the tool are refused.
    expectFailure(tool({L"get", L"--", L"-I", file.wstring()}), 2, "as the INI file of -I");
    expectFailure(tool({L"-I", file.wstring(), L"-envvartoken", L"get", L"S", L"K"}), 2,
                  "give -envvartoken before -I");
    expectFailure(tool({L"-I", file.wstring(), L"-I", file.wstring(), L"get", L"S", L"K"}), 2,
                  "-I is given twice");
    expectFailure(tool({L"get", L"S", L"K", L"-I"}), 2, "-I needs");
    expectFailure(tool({L"--file", file.wstring(), L"-I", file.wstring(), L"get", L"S", L"K"}), 2,
                  "give only one of them");
}

TEST_F(TarvoIniTest, WithoutFileTheDefaultPerUserFileIsUsed) {
    const fs::path defaultFile = sandbox.iniFile();
    const Json path = parseJson(tool({L"--json", L"path"}));
    EXPECT_EQ(fs::path(Widen(path["file"].text)), defaultFile);
    EXPECT_EQ(fs::path(Widen(path["defaultFile"].text)), defaultFile);
    EXPECT_EQ(path["chosenBy"].text, "default");
    EXPECT_TRUE(path["profileDirectories"].boolean);
    EXPECT_FALSE(path["roaming"].boolean);

    // A file that names this installation stays where it is.
    const fs::path library = fs::path(Widen(path["library"].text)).parent_path();
    tarvo_test::WriteBytes(defaultFile,
                           "[Directories]\nInstallPath=" + Narrow(library.wstring()) + "\n");
    expectSuccess(tool({L"set", L"Viewport", L"Width", L"640"}));
    const ChildResult width = tool({L"get", L"Viewport", L"Width"});
    expectSuccess(width);
    EXPECT_EQ(width.out, "640\n");

    // The start-up moves a file of another installation aside, and the tool says so.
    tarvo_test::WriteBytes(defaultFile, "[Directories]\nInstallPath=elsewhere\n[S]\nK=1\n");
    const ChildResult moved = tool({L"get", L"S", L"K"});
    EXPECT_EQ(moved.exitCode, 1) << describe(moved);
    EXPECT_NE(moved.err.find("note: the start-up moved"), std::string::npos) << describe(moved);
    EXPECT_FALSE(fs::exists(defaultFile));
    EXPECT_TRUE(fs::exists(defaultFile.wstring() + L".backup"));
}

TEST_F(TarvoIniTest, PathNamesTheModeAndFolder) {
    const ChildResult plain = onFile({L"path"});
    expectSuccess(plain);
    EXPECT_NE(plain.out.find("file:          " + Narrow(file.wstring()) + "\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("chosen by:     --file\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("local application data"), std::string::npos) << plain.out;

    const Json roaming =
        parseJson(tool({L"--json", L"path"}, {{L"TARVOUTIL_ROAMING", std::wstring(L"1")}}));
    EXPECT_TRUE(roaming["roaming"].boolean);
    EXPECT_EQ(fs::path(Widen(roaming["folder"].text)), sandbox.profileDir(true) / "");

    // Outside profile mode the default folder is a language folder beside the library.
    const Json beside = parseJson(onFile({L"--json", L"path"}));
    const Json off = parseJson(tool({L"--json", L"--file", file.wstring(), L"path"},
                                    {{L"TARVOUTIL_PROFILE_DIRS", std::wstring(L"0")}}));
    EXPECT_FALSE(off["profileDirectories"].boolean);
    EXPECT_EQ(fs::path(Widen(off["folder"].text)),
              fs::path(Widen(beside["library"].text)).parent_path() / "en-US" / "");
    EXPECT_EQ(fs::path(Widen(off["file"].text)), file);
}

TEST_F(TarvoIniTest, DirsShowsTheDefaultDirTable) {
    const ChildResult plain = tool({L"dirs"});
    expectSuccess(plain);
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 53);
    EXPECT_EQ(plain.out.rfind("index  key", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("\n0      Fonts "), std::string::npos) << plain.out;

    const Json json = parseJson(tool({L"--json", L"dirs"}));
    ASSERT_EQ(json.items.size(), 52u);
    EXPECT_EQ(json.items[32]["key"].text, "ProjectFolder");
    EXPECT_EQ(json.items[32]["csidl"].text, "5");
    EXPECT_EQ(json.items[0]["dirId"].text, "20283");
    // Without roaming profiles the roaming rows read local application data.
    EXPECT_EQ(json.items[29]["csidl"].text, "28");
    const Json low =
        parseJson(tool({L"--json", L"dirs"}, {{L"TARVOUTIL_LOW_INTEGRITY", std::wstring(L"1")}}));
    EXPECT_EQ(low.items[32]["csidl"].text, "28");
}

// ---- Usage, help, version -----------------------------------------------------------------

TEST_F(TarvoIniTest, BadUsageEndsWithStatusTwoAndOneLine) {
    const struct {
        std::vector<std::wstring> args;
        const char* message;
    } rows[] = {
        {{}, "no command given"},
        {{L"frobnicate"}, "unknown command 'frobnicate'"},
        {{L"--frob", L"sections"}, "unknown option '--frob'"},
        {{L"set", L"S", L"K", L"-x"}, "unknown option '-x'"},
        {{L"get", L"S"}, "usage: tarvo-ini [options] get SECTION KEY"},
        {{L"sections", L"extra"}, "usage: tarvo-ini [options] sections"},
        {{L"list", L"A", L"B"}, "list [SECTION]"},
        {{L"--type", L"int", L"keys", L"S"}, "--type applies to get and set only"},
        {{L"--type", L"long", L"get", L"S", L"K"}, "unknown type 'long'"},
        {{L"--type"}, "--type needs a value"},
        {{L"--file", L"a.ini", L"--file", L"b.ini", L"sections"}, "--file is given twice"},
        {{L"--file=", L"sections"}, "--file needs"},
        {{L"get", L"S", L" "}, "the key name is empty"},
        {{L"keys", L""}, "the section name is empty"},
        {{L"--file", L"a.ini", L"-envvartoken", L"sections"}, "-envvartoken applies"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::wstring> args = row.args;
        // Every row runs on a file of this test, except where the row names one.
        if (std::find(args.begin(), args.end(), L"--file") == args.end() &&
            std::find(args.begin(), args.end(), L"--file=") == args.end())
            args.insert(args.begin(), {L"--file", file.wstring()});
        const ChildResult r = tool(args);
        expectFailure(r, 2, row.message);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(TarvoIniTest, HelpAndVersion) {
    const ChildResult help = tool({L"--help"});
    expectSuccess(help);
    EXPECT_EQ(help.out.rfind("usage: tarvo-ini", 0), 0u);
    for (const char* topic : {"--file PATH", "current folder", "--type TYPE", "--json", "-I FILE",
                              "-envvartoken", "Exit status"})
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
    EXPECT_EQ(tool({L"get", L"-h"}).out, help.out);

    const ChildResult version = tool({L"--version"});
    expectSuccess(version);
    EXPECT_EQ(version.out.rfind("tarvo-ini 2025.", 0), 0u) << version.out;
    EXPECT_EQ(parseJson(tool({L"--json", L"--version"}))["version"].text.rfind("2025.", 0), 0u);
}

// ---- Encodings ----------------------------------------------------------------------------

TEST_F(TarvoIniTest, TextNoEncoderCanWriteStaysValidJson) {
    // A value that holds a surrogate standing alone: on POSIX a byte that is not UTF-8 in a
    // UTF-8 file (read as U+DCFF), on Windows an unpaired unit in a UTF-16 file.
    std::string bytes;
    if (tarvo_test::kWindows) {
        bytes = "\xFF\xFE";
        for (char16_t unit : std::u16string(u"[S]\nK=a") + char16_t(0xD800) + u"b\n") {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
    } else {
        bytes = "\xEF\xBB\xBF[S]\nK=a\xFF"
                "b\n";
    }
    tarvo_test::WriteBytes(file, bytes);
    const ChildResult json = onFile({L"--json", L"get", L"S", L"K"});
    expectSuccess(json);
    const std::string lone = tarvo_test::kWindows ? "D800" : "DCFF";
    EXPECT_EQ(parseJson(json)["value"].text, "a<U+" + lone + ">b") << json.out;
    if (!tarvo_test::kWindows) {
        // Plain output gives back the file's own bytes.
        EXPECT_EQ(onFile({L"get", L"S", L"K"}).out, "a\xFF"
                                                    "b\n");
    }
}

} // namespace
