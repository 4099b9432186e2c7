// tarvo-ini, run as a child process: every command in both output forms, typed writes and the
// refusal of text a type cannot hold, strict typed reads and defaults, refusals that name their
// cause, names with blanks, deletes of what is not there, values from standard input, exact
// file paths and missing files, the process-wide manager with the start-up's switches and the
// default per-user file, help, and the output encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/JsonReader.h"
#include "tests/support/Platform.h"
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
    // An empty value holds no number.
    expectFailure(onFile({L"--type", L"int", L"get", L"Viewport", L"Empty"}), 1, "is empty");
}

// The library's typed reads take what they can ("12abc" reads as the int 12, "hello" as 0);
// the tool checks the whole text and says when it is not a value of the type.
TEST_F(TarvoIniTest, TypedReadsCheckTheWholeText) {
    tarvo_test::WriteBytes(file, "[T]\nHello=hello\nTrailing=12abc\nBig=2147483648\n"
                                 "Minus=-1\nTrue=true\nTwo=2\nComma=2,5\nInf=-inf\nHex=0x1F\n"
                                 "BadList=1 x\nFloats=0.5 nan\nSpaced=  7  \n");
    const struct {
        const wchar_t* type;
        const wchar_t* key;
        int status;
        const char* expected; // the output, or a part of the message
    } rows[] = {
        {L"int", L"Hello", 2, "holds 'hello', which is not an int"},
        {L"int", L"Trailing", 2, "holds '12abc', which is not an int"},
        {L"int", L"Big", 2, "which is out of the int range"},
        {L"int", L"Minus", 0, "-1\n"},
        {L"int", L"Spaced", 0, "7\n"}, // the engine trims the value
        {L"uint", L"Minus", 2, "holds '-1', which is not a uint"},
        {L"uint", L"Hex", 0, "31\n"},
        {L"bool", L"True", 2, "not a bool as the library reads it"},
        {L"bool", L"Two", 0, "true\n"},
        {L"float", L"Comma", 2, "holds '2,5', which is not a float"},
        {L"float", L"Inf", 0, "-inf\n"},
        {L"float", L"Trailing", 2, "not a float"},
        {L"int-list", L"BadList", 2, "not a valid int-list: element 2 ('x')"},
        {L"float-list", L"Floats", 0, "0.5 nan\n"},
        {L"uint-list", L"Hello", 2, "not a valid uint-list"},
        {L"string", L"Hello", 0, "hello\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(std::wstring(row.type) + L" " + row.key));
        const ChildResult r = onFile({L"--type", row.type, L"get", L"T", row.key});
        if (row.status == 0) {
            expectSuccess(r);
            EXPECT_EQ(r.out, row.expected);
        } else {
            expectFailure(r, row.status, row.expected);
        }
    }
}

TEST_F(TarvoIniTest, GetDefaultStandsInWhereThereIsNoValue) {
    writeFixture();
    const struct {
        std::vector<std::wstring> args;
        const char* out;
    } rows[] = {
        {{L"get", L"--default", L"none", L"Viewport", L"Height"}, "none\n"},
        {{L"get", L"--default=7", L"--type", L"int", L"Missing", L"Width"}, "7\n"},
        {{L"--type", L"int", L"get", L"--default", L"-3", L"Viewport", L"Empty"}, "-3\n"},
        {{L"--type", L"bool", L"get", L"--default", L"yes", L"Viewport", L"Height"}, "true\n"},
        // A value that is there wins; an empty string is a value.
        {{L"get", L"--default", L"x", L"Viewport", L"Width"}, "640\n"},
        {{L"get", L"--default", L"x", L"Viewport", L"Empty"}, "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.args.back()));
        const ChildResult r = onFile(row.args);
        expectSuccess(r);
        EXPECT_EQ(r.out, row.out);
    }
    const Json json = parseJson(
        onFile({L"--json", L"--type", L"float", L"get", L"--default", L"2.5", L"V", L"K"}));
    EXPECT_EQ(json["value"].text, "2.5");
    // A default that the type cannot hold, and a stored text that is no value, are errors.
    expectFailure(onFile({L"--type", L"int", L"get", L"--default", L"x", L"V", L"K"}), 2,
                  "--default 'x' is not an int");
    expectFailure(onFile({L"--type", L"int", L"get", L"--default", L"1", L"Viewport", L"Text"}), 2,
                  "holds 'abc'");
    // No file at all.
    file = sandbox.temp().path() / "absent.ini";
    const ChildResult missing = onFile({L"get", L"--default", L"d", L"S", L"K"});
    expectSuccess(missing);
    EXPECT_EQ(missing.out, "d\n");
    EXPECT_FALSE(fs::exists(file));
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

TEST_F(TarvoIniTest, DeletesRemoveWhatExistsAndFindingNothingIsNoError) {
    writeFixture();
    expectSuccess(onFile({L"unset", L"Viewport", L"width"}));
    EXPECT_EQ(fileBytes().find("Width"), std::string::npos);

    const ChildResult json = onFile({L"--json", L"unset", L"Viewport", L"Text"});
    expectSuccess(json);
    EXPECT_TRUE(parseJson(json)["removed"].boolean);

    // Every copy of a repeated section goes.
    const Json removed = parseJson(onFile({L"--json", L"remove-section", L"GENERAL"}));
    EXPECT_EQ(removed["section"].text, "GENERAL");
    EXPECT_TRUE(removed["removed"].boolean);
    EXPECT_EQ(fileBytes().find("Extra"), std::string::npos) << fileBytes();
    EXPECT_EQ(fileBytes().find("Name"), std::string::npos) << fileBytes();
    EXPECT_NE(fileBytes().find("; settings of the demo\n"), std::string::npos);

    // Nothing to delete: exit status 0, nothing written, "removed": false.
    const std::string before = fileBytes();
    const std::vector<std::wstring> nothing[] = {
        {L"unset", L"Viewport", L"Width"},
        {L"unset", L"Missing", L"Width"},
        {L"remove-section", L"General"},
    };
    for (const auto& args : nothing) {
        SCOPED_TRACE(Narrow(args.front() + L" " + args[1]));
        expectSuccess(onFile(args));
        std::vector<std::wstring> withJson = args;
        withJson.insert(withJson.begin(), L"--json");
        const ChildResult r = onFile(withJson);
        expectSuccess(r);
        EXPECT_FALSE(parseJson(r)["removed"].boolean);
        EXPECT_EQ(fileBytes(), before);
    }
    expectSuccess(onFile({L"remove-section", L"Viewport"}));
    const ChildResult none = onFile({L"sections"});
    expectSuccess(none);
    EXPECT_EQ(none.out, "");

    // A file that is not there is not created by a delete.
    file = sandbox.temp().path() / "absent.ini";
    expectSuccess(onFile({L"unset", L"S", L"K"}));
    expectSuccess(onFile({L"remove-section", L"S"}));
    EXPECT_FALSE(fs::exists(file));
}

// The engine trims blanks around names; every command agrees on which names match.
TEST_F(TarvoIniTest, NamesWithBlanksMeanTheTrimmedName) {
    expectSuccess(onFile({L"set", L"S", L" k ", L"v"}));
    EXPECT_EQ(onFile({L"keys", L"S"}).out, "k\n");
    const struct {
        std::vector<std::wstring> args;
        const char* out;
    } rows[] = {
        {{L"get", L"S", L" k "}, "v\n"}, {{L"get", L" S", L"k"}, "v\n"},
        {{L"exists", L" S"}, ""},        {{L"exists", L"S\t", L" k "}, ""},
        {{L"list", L" S "}, "k=v\n"},    {{L"keys", L"S "}, "k\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.args.front() + L" '" + row.args[1] + L"'"));
        const ChildResult r = onFile(row.args);
        expectSuccess(r);
        EXPECT_EQ(r.out, row.out);
    }
    const ChildResult removed = onFile({L"--json", L"unset", L"S", L" k "});
    expectSuccess(removed);
    EXPECT_TRUE(parseJson(removed)["removed"].boolean);
    EXPECT_EQ(onFile({L"exists", L"S", L"k"}).exitCode, 1);
}

TEST_F(TarvoIniTest, AValueOfDashIsReadFromStandardInput) {
    const auto withInput = [this](const std::string& input) {
        return tarvo_test::RunChildWithInput(tarvo_test::SiblingProgram("tarvo-ini"),
                                             {L"--file", file.wstring(), L"set", L"S", L"K", L"-"},
                                             input);
    };
    const struct {
        std::string input;
        const char* stored;
    } rows[] = {
        {"from standard input\n", "from standard input\n"},
        {"crlf\r\n", "crlf\n"},
        {"no line break", "no line break\n"},
        {"", "\n"},
        {"\xC3\xBC\xF0\x9F\x98\x80\n", "\xC3\xBC\xF0\x9F\x98\x80\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        expectSuccess(withInput(row.input));
        EXPECT_EQ(onFile({L"get", L"S", L"K"}).out, row.stored);
    }
    // More than one line, or a NUL, would change the file's structure.
    const std::string before = fileBytes();
    expectFailure(withInput("two\nlines\n"), 2, "the value contains a line break or NUL");
    expectFailure(withInput(std::string("a\0b", 3)), 2, "the value contains a line break or NUL");
    EXPECT_EQ(fileBytes(), before);
    // Only the value is taken from standard input; "-" elsewhere is a name.
    expectSuccess(onFile({L"set", L"-", L"K", L"dash"}));
    EXPECT_EQ(onFile({L"get", L"-", L"K"}).out, "dash\n");
}

// ---- Changes in one write ------------------------------------------------------------------

// set with several assignments and batch write all their changes as one, or none: a refused
// one is named and the file stays byte for byte.
TEST_F(TarvoIniTest, SeveralChangesAreWrittenTogetherOrNotAtAll) {
    writeFixture();
    expectSuccess(onFile({L"set", L"Viewport", L"Width=800", L"Height=600", L"Text="}));
    EXPECT_EQ(onFile({L"list", L"Viewport"}).out, "Width=800\nEmpty=\nText=\nHeight=600\n");
    const auto batch = [this](const std::string& input, std::vector<std::wstring> options = {}) {
        std::vector<std::wstring> args{L"--file", file.wstring()};
        args.insert(args.end(), options.begin(), options.end());
        args.emplace_back(L"batch");
        return tarvo_test::RunChildWithInput(tarvo_test::SiblingProgram("tarvo-ini"), args, input);
    };
    expectSuccess(batch("# comment\r\n\nset \"New one\" \"a key\" the value \r\n"
                        "unset Viewport Text\nremove-section general\nset Viewport Width 1024\n"));
    EXPECT_EQ(onFile({L"get", L"New one", L"a key"}).out, "the value\n");
    EXPECT_EQ(onFile({L"get", L"Viewport", L"Width"}).out, "1024\n");
    EXPECT_EQ(onFile({L"exists", L"Viewport", L"Text"}).exitCode, 1);
    EXPECT_EQ(onFile({L"exists", L"General"}).exitCode, 1);

    const std::string before = fileBytes();
    const struct {
        const char* name;
        std::vector<std::wstring> args;
        std::string input; // for batch
        const char* message;
    } refusals[] = {
        {"assignment with a key that starts with [",
         {L"set", L"S", L"a=1", L"[b=2"},
         "",
         "assignment 2 ('[b=2') is refused: the key name starts with '['"},
        {"operand that is no assignment",
         {L"set", L"S", L"a=1", L"b=2", L"c"},
         "",
         "assignment 3 ('c') is not KEY=VALUE"},
        {"typed assignment",
         {L"--type", L"int", L"set", L"S", L"a=1", L"b=x"},
         "",
         "assignment 2 ('b=x') is refused: 'x' is not an int"},
        {"batch line with a line break in its name",
         {},
         "set S a 1\nset S\r b 2\n",
         "line 2 (set S\\r b 2) is refused"},
        {"unknown batch line",
         {},
         "set S a 1\nrename S T\n",
         "line 2 (rename S T) is not set, unset or remove-section"},
        {"batch line without its key", {}, "unset S\n", "line 1 (unset S) needs a key"},
        {"typed batch line",
         {L"--type", L"bool"},
         "set S a yes\nset S b maybe\n",
         "line 2 (set S b maybe) is refused: 'maybe' is not a bool"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        const bool isBatch = row.args.empty() || row.args.back() == L"bool";
        expectFailure(isBatch ? batch(row.input, row.args) : onFile(row.args), 2, row.message);
        EXPECT_EQ(fileBytes(), before);
    }
    EXPECT_EQ(parseJson(batch("set S a 1\nset S b 2\n", {L"--json"}))["changes"].number, 2);
}

// incr adds to an integer key (absent: 0) and prints the sum; text that is no int, or a sum
// beyond an int, is refused.
TEST_F(TarvoIniTest, IncrAddsToAnIntegerKey) {
    writeFixture();
    EXPECT_EQ(onFile({L"incr", L"Counters", L"runs"}).out, "1\n");
    EXPECT_EQ(onFile({L"incr", L"Counters", L"runs", L"41"}).out, "42\n");
    EXPECT_EQ(onFile({L"incr", L"Viewport", L"Width", L"-640"}).out, "0\n");
    EXPECT_EQ(onFile({L"incr", L"Viewport", L"Empty"}).out, "1\n");
    EXPECT_EQ(parseJson(onFile({L"--json", L"incr", L"Counters", L"runs"}))["value"].number, 43);
    const std::string before = fileBytes();
    expectFailure(onFile({L"incr", L"Viewport", L"Text"}), 2, "holds 'abc'");
    expectFailure(onFile({L"incr", L"Counters", L"runs", L"2147483647"}), 2,
                  "beyond the range of an int");
    expectFailure(onFile({L"incr", L"Counters", L"runs", L"x"}), 2, "N 'x' is not an int");
    EXPECT_EQ(fileBytes(), before);
}

// ---- Files and folders --------------------------------------------------------------------

TEST_F(TarvoIniTest, AFileInAMissingFolder) {
    file = sandbox.temp().path() / "missing" / "Settings.ini";
    expectFailure(onFile({L"set", L"S", L"K", L"V"}), 2, "does not exist");
    EXPECT_FALSE(fs::exists(file.parent_path()));
    const Json path = parseJson(onFile({L"--json", L"path"}));
    EXPECT_FALSE(path["exists"].boolean);
}

// Reads of a file that is not there say so, with exit status 1 (null with --json); a folder
// where the file should be is an error.
TEST_F(TarvoIniTest, ReadsOfAMissingFileSaySo) {
    file = sandbox.temp().path() / "absent.ini";
    const std::vector<std::wstring> reads[] = {
        {L"get", L"S", L"K"}, {L"sections"}, {L"keys", L"S"}, {L"list"}, {L"list", L"S"},
    };
    for (const auto& args : reads) {
        SCOPED_TRACE(Narrow(args.front()));
        expectFailure(onFile(args), 1, "no such file: " + Narrow(file.wstring()));
        std::vector<std::wstring> withJson = args;
        withJson.insert(withJson.begin(), L"--json");
        const ChildResult json = onFile(withJson);
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(json.out, "null\n");
    }
    // exists answers with its status alone.
    const ChildResult exists = onFile({L"exists", L"S"});
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_EQ(exists.out + exists.err, "");
    EXPECT_FALSE(fs::exists(file));

    file = sandbox.temp().path();
    expectFailure(onFile({L"sections"}), 2, "is not a file");
}

// A write that the engine refuses says why.
TEST_F(TarvoIniTest, RefusedWritesNameTheirCause) {
    writeFixture();
    const std::string before = fileBytes();
    if (!tarvo_test::kWindows) {
        // A byte that is not UTF-8 reaches the tool as a lone surrogate (U+DCFF); no file
        // encoding can hold it as text.
        expectFailure(onFile({L"set", L"Viewport", L"Width", std::wstring(L"a") + wchar_t(0xDCFF)}),
                      2, "'a\\xff' is not valid text");
        expectFailure(onFile({L"set", L"Viewport", std::wstring(1, wchar_t(0xDCFF)), L"1"}), 2,
                      "is not valid text");
        EXPECT_EQ(fileBytes(), before);
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    expectFailure(onFile({L"set", L"Viewport", L"Width", L"1"}), 2, "the file is read-only");
    expectFailure(onFile({L"unset", L"Viewport", L"Width"}), 2, "the file is read-only");
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(fileBytes(), before);

    const fs::path existing = file;
    file = existing / "inside.ini";
    expectFailure(onFile({L"set", L"S", L"K", L"V"}), 2, "is not a folder");
    file = existing.parent_path();
    expectFailure(onFile({L"set", L"S", L"K", L"V"}), 2, "it is not a file");
}

TEST_F(TarvoIniTest, FileNamesAreTakenExactlyFromTheCurrentFolder) {
    const ScopedCurrentFolder inTemp(sandbox.temp().path());
    expectSuccess(tool({L"--file", L"relative.ini", L"set", L"S", L"K", L"1"}));
    EXPECT_TRUE(fs::exists(sandbox.temp().path() / "relative.ini"));
    // Nothing is appended: a name without ".ini" is that file.
    expectSuccess(tool({L"--file=app.conf", L"set", L"S", L"K", L"1"}));
    expectSuccess(tool({L"-f", L"plain", L"set", L"S", L"K", L"2"}));
    EXPECT_TRUE(fs::exists(sandbox.temp().path() / "app.conf"));
    EXPECT_TRUE(fs::exists(sandbox.temp().path() / "plain"));
    EXPECT_FALSE(fs::exists(sandbox.temp().path() / "app.conf.ini"));
    EXPECT_FALSE(fs::exists(sandbox.temp().path() / "plain.ini"));
    EXPECT_EQ(tool({L"-f", L"plain", L"get", L"S", L"K"}).out, "2\n");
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

    // A fresh home: the file that the first set creates is this installation's own, so the
    // next starts keep it, round after round.
    for (const wchar_t* width : {L"640", L"800"}) {
        SCOPED_TRACE(Narrow(width));
        expectSuccess(tool({L"set", L"Viewport", L"Width", width}));
        const ChildResult read = tool({L"get", L"Viewport", L"Width"});
        expectSuccess(read);
        EXPECT_EQ(read.out, Narrow(width) + "\n");
        EXPECT_FALSE(fs::exists(defaultFile.wstring() + L".backup"));
    }
    expectSuccess(tool({L"set", L"Viewport", L"Height", L"480"}));
    EXPECT_EQ(tool({L"list", L"Viewport"}).out, "Width=800\nHeight=480\n");
    const fs::path library = fs::path(Widen(path["library"].text)).parent_path();
    const ChildResult recorded = tool({L"get", L"Directories", L"InstallPath"});
    expectSuccess(recorded);
    EXPECT_EQ(recorded.out, Narrow(library.wstring()) + "\n");

    // A file that names this installation stays where it is.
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
    EXPECT_NE(plain.out.find("chosen by:     --file (exactly this path"), std::string::npos)
        << plain.out;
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
        {{L"get", L"S"},
         "usage: tarvo-ini [options] get [--type TYPE] [--default VALUE] "
         "SECTION KEY (see tarvo-ini help get)"},
        {{L"sections", L"extra"}, "usage: tarvo-ini [options] sections"},
        {{L"list", L"A", L"B"}, "list [SECTION]"},
        {{L"--type", L"int", L"keys", L"S"}, "--type applies to get, set and batch only"},
        {{L"--type", L"long", L"get", L"S", L"K"}, "unknown type 'long'"},
        {{L"--type"}, "--type needs a value"},
        {{L"--file", L"a.ini", L"--file", L"b.ini", L"sections"}, "--file is given twice"},
        {{L"--file=", L"sections"}, "--file needs"},
        {{L"get", L"S", L" "}, "the key name is empty"},
        {{L"keys", L""}, "the section name is empty"},
        {{L"--file", L"a.ini", L"-envvartoken", L"sections"}, "-envvartoken applies"},
        {{L"-f", L"a.ini", L"-f", L"b.ini", L"sections"}, "-f is given twice"},
        {{L"sections", L"-f"}, "-f needs a value"},
        {{L"--default", L"1", L"set", L"S", L"K", L"V"}, "--default applies to get only"},
        {{L"help", L"frob"}, "unknown command 'frob'"},
        {{L"help", L"get", L"set"}, "usage: tarvo-ini help [COMMAND]"},
        {{L"watch", L"S", L"K", L"V"}, "usage: tarvo-ini [options] watch [SECTION [KEY]]"},
        {{L"watch", L"S", L"a=b"}, "refused: the key name contains '='"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::wstring> args = row.args;
        // Every row runs on a file of this test, except where the row names one.
        if (std::find(args.begin(), args.end(), L"--file") == args.end() &&
            std::find(args.begin(), args.end(), L"--file=") == args.end() &&
            std::find(args.begin(), args.end(), L"-f") == args.end())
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
    // Each rule for a relative file name is stated: --file's and the start-up's (-I).
    for (const char* topic : {"--file PATH, -f PATH", "exactly", "from the current folder",
                              "--type TYPE", "--default VALUE", "--json", "-I FILE",
                              "taken in\n                 the default INI folder", "-envvartoken",
                              "help [COMMAND]", "nothing to delete is no error", "Exit status"})
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
    EXPECT_EQ(tool({L"help"}).out, help.out);

    // Each command's help: by "help COMMAND" and by "COMMAND --help" alike.
    for (const wchar_t* command :
         {L"get", L"set", L"unset", L"remove-section", L"sections", L"keys", L"list", L"exists",
          L"batch", L"incr", L"watch", L"path", L"dirs", L"help"}) {
        SCOPED_TRACE(Narrow(command));
        const ChildResult own = tool({L"help", command});
        expectSuccess(own);
        EXPECT_EQ(own.out.rfind("usage: tarvo-ini [options] " + Narrow(command), 0), 0u) << own.out;
        EXPECT_EQ(tool({command, L"--help"}).out, own.out);
        EXPECT_EQ(tool({command, L"-h"}).out, own.out);
    }
    EXPECT_NE(tool({L"help", L"set"}).out.find("standard input"), std::string::npos);
    EXPECT_NE(tool({L"help", L"unset"}).out.find("exit status is 0"), std::string::npos);
    EXPECT_NE(tool({L"help", L"remove-section"}).out.find("exit status is 0"), std::string::npos);
    EXPECT_NE(tool({L"help", L"get"}).out.find("--default VALUE"), std::string::npos);

    const ChildResult version = tool({L"--version"});
    expectSuccess(version);
    EXPECT_EQ(version.out.rfind("tarvo-ini 2025.", 0), 0u) << version.out;
    EXPECT_EQ(parseJson(tool({L"--json", L"--version"}))["version"].text.rfind("2025.", 0), 0u);
}

// With --json, standard output holds exactly one JSON value whatever the outcome: the answer,
// null for something absent (status 1), an object naming the error (status 2).
TEST_F(TarvoIniTest, JsonGivesOneValueForEveryOutcome) {
    writeFixture();
    const std::string before = fileBytes();
    const struct {
        std::vector<std::wstring> args;
        int status;
        const char* member; // a member of the object, or "" for null
    } rows[] = {
        {{L"get", L"Viewport", L"Width"}, 0, "value"},
        {{L"get", L"Viewport", L"Height"}, 1, ""},
        {{L"get", L"Missing", L"Width"}, 1, ""},
        {{L"--type", L"int", L"get", L"Viewport", L"Empty"}, 1, ""},
        {{L"--type", L"int", L"get", L"Viewport", L"Text"}, 2, "error"},
        {{L"keys", L"Missing"}, 1, ""},
        {{L"list", L"Missing"}, 1, ""},
        {{L"exists", L"Missing"}, 1, "exists"},
        {{L"unset", L"Viewport", L"Height"}, 0, "removed"},
        {{L"set", L"Viewport", L"a=b", L"1"}, 2, "error"},
        {{L"--type", L"int", L"set", L"Viewport", L"Width", L"x"}, 2, "error"},
        {{L"frobnicate"}, 2, "error"},
        {{L"get", L"S"}, 2, "error"},
        {{L"help", L"get"}, 0, "help"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.args.front() + L" " + row.args.back()));
        std::vector<std::wstring> args = row.args;
        args.insert(args.begin(), L"--json");
        const ChildResult r = onFile(args);
        EXPECT_EQ(r.exitCode, row.status) << describe(r);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        const Json json = parseJson(r);
        if (*row.member == '\0')
            EXPECT_EQ(r.out, "null\n");
        else
            EXPECT_NE(json.find(row.member), nullptr) << r.out;
        // A failure is also told on standard error.
        EXPECT_EQ(r.err.empty(), row.status == 0 || std::string(row.member) == "exists")
            << describe(r);
    }
    EXPECT_EQ(fileBytes(), before);
}

// ---- Watch ---------------------------------------------------------------------------------

// `tarvo-ini watch` running on the test's file, with what it printed so far as lines.
class RunningWatch {
public:
    RunningWatch(const fs::path& file, std::vector<std::wstring> args) {
        args.insert(args.begin(), {L"--file", file.wstring()});
        child_ = std::make_unique<tarvo_test::ChildProcess>(tarvo_test::SiblingProgram("tarvo-ini"),
                                                            args);
    }

    // The lines printed so far that do not contain `skipped`.
    std::vector<std::string> Lines(const std::string& skipped) const {
        std::vector<std::string> lines;
        std::istringstream out(child_->outputSoFar());
        for (std::string line; std::getline(out, line);) {
            if (line.find(skipped) == std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    // Waits (at most 20 s) until some line contains `text`.
    bool WaitForLine(const std::string& text) const {
        for (int i = 0; i < 2000; ++i) {
            if (child_->outputSoFar().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Ends the watch as a user does (POSIX: SIGINT; where that cannot be sent, it is killed).
    ChildResult Interrupt() {
        if (!tarvo_test::platform::Interrupt(child_->id()))
            child_->kill();
        return child_->wait(std::chrono::seconds(20));
    }

    tarvo_test::ChildProcess& child() { return *child_; }

private:
    std::unique_ptr<tarvo_test::ChildProcess> child_;
};

class TarvoIniWatchTest : public TarvoIniTest {
protected:
    // Writes `key` of `section` (which the watch shows) with new values until the watch shows
    // one, so that every write after it is seen; those lines contain "ready".
    void awaitReady(RunningWatch& watch, const wchar_t* section, const wchar_t* key) const {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(watch.child().running()) << watch.child().errorSoFar();
            expectSuccess(onFile({L"set", section, key, L"ready" + std::to_wstring(i)}));
            for (int wait = 0; wait < 20; ++wait) {
                if (watch.child().outputSoFar().find("ready") != std::string::npos)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        FAIL() << "the watch showed nothing";
    }

    // The interrupt ends the watch with status 0 and nothing on standard error (POSIX, where a
    // test can send it).
    static void expectInterrupted(const ChildResult& r) {
        if (!tarvo_test::platform::HasPosixProcessControls())
            return;
        EXPECT_FALSE(r.killed) << describe(r);
        expectSuccess(r);
    }
};

// One line per real change, whoever made it; a write of the value a key has shows nothing.
TEST_F(TarvoIniWatchTest, ShowsEachChangeOfTheFileOnALine) {
    writeFixture();
    RunningWatch watch(file, {L"watch"});
    awaitReady(watch, L"Probe", L"Ready");

    const struct {
        std::vector<std::wstring> command;
        std::vector<std::string> lines;
    } steps[] = {
        {{L"set", L"Viewport", L"Width", L"800"}, {"key-changed [Viewport] Width=800 (was 640)"}},
        {{L"set", L"General", L"Name", L"Demo"}, {}},
        {{L"unset", L"Viewport", L"Text"}, {"key-deleted [Viewport] Text (was abc)"}},
        {{L"set", L"New", L"Key", L"v"}, {"section-added [New]", "key-added [New] Key=v"}},
    };
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        expectSuccess(onFile(step.command));
        expected.insert(expected.end(), step.lines.begin(), step.lines.end());
        if (!step.lines.empty()) {
            EXPECT_TRUE(watch.WaitForLine(step.lines.back()));
        }
    }
    // Another program rewrites the file in place, keeping [General] as it was.
    tarvo_test::WriteBytes(file, "[General]\nName=Demo\nname=Second\n[general]\nExtra=1\n");
    for (const char* line :
         {"key-deleted [Viewport] Width (was 800)", "key-deleted [Viewport] Empty (was )",
          "section-deleted [Viewport]", "key-deleted [New] Key (was v)", "section-deleted [New]"})
        expected.emplace_back(line);
    EXPECT_TRUE(watch.WaitForLine("section-deleted [New]"));

    const ChildResult result = watch.Interrupt();
    expectInterrupted(result);
    EXPECT_EQ(watch.Lines("[Probe]"), expected) << describe(result);
}

// --json: one object per line; a key's watch shows that key only.
TEST_F(TarvoIniWatchTest, JsonLinesOfOneKey) {
    writeFixture();
    RunningWatch watch(file, {L"--json", L"watch", L"viewport", L"WIDTH"});
    awaitReady(watch, L"Viewport", L"Width");

    expectSuccess(onFile({L"set", L"Viewport", L"Text", L"other"}));
    expectSuccess(onFile({L"set", L"Viewport", L"Width", L"1024"}));
    ASSERT_TRUE(watch.WaitForLine("1024"));
    expectSuccess(onFile({L"remove-section", L"Viewport"}));
    ASSERT_TRUE(watch.WaitForLine("key-deleted"));
    expectInterrupted(watch.Interrupt());

    const std::vector<std::string> lines = watch.Lines(R"("new":"ready)");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<Json> objects;
    for (const std::string& line : lines) {
        const auto json = JsonReader::Parse(line);
        ASSERT_TRUE(json.has_value()) << line;
        objects.push_back(*json);
    }
    EXPECT_EQ(objects[0]["change"].text, "key-changed");
    EXPECT_EQ(objects[0]["section"].text, "Viewport");
    EXPECT_EQ(objects[0]["key"].text, "Width");
    EXPECT_EQ(objects[0]["new"].text, "1024");
    EXPECT_EQ(objects[1]["change"].text, "key-deleted");
    EXPECT_EQ(objects[1]["old"].text, "1024");
    EXPECT_EQ(objects[1]["new"].kind, Json::Kind::Null);
    EXPECT_EQ(objects[1].find("old")->kind, Json::Kind::String);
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
