// Changes that belong together: a batch is one write of all its changes or none, an update
// reads and writes under the writer lock so that no increment is lost, and a snapshot answers
// every read from one version of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tarvoutil/Expansion.h"
#include "tarvoutil/ProfileBatch.h"
#include "tarvoutil/RegistryTesting.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;
using TarvoSDK::Util::ProfileBatchProblem;
using TarvoSDK::Util::ProfileBatchReport;
using TarvoSDK::Util::ProfileChanges;

namespace {

const fs::path kProbe = SiblingProgram("batch_probe");

// A change as WritePrivateProfileStringW's arguments; nullopt is a null pointer.
struct Op {
    std::optional<std::wstring> section;
    std::optional<std::wstring> key;
    std::optional<std::wstring> value;
};

const wchar_t* arg(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

ProfileChanges changesOf(const std::vector<Op>& ops) {
    ProfileChanges changes;
    for (const Op& op : ops)
        changes.Add(arg(op.section), arg(op.key), arg(op.value));
    return changes;
}

// The number of a parameter from the environment, else `fallback`.
int Rounds(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? static_cast<int>(std::strtol(text, nullptr, 10)) : fallback;
}

struct BatchCase {
    const char* name;
    std::optional<std::string> initial; // nullopt: no file
    std::vector<Op> ops;
};

void PrintTo(const BatchCase& row, std::ostream* out) {
    *out << row.name;
}

const std::string kUtf16Head("\xFF\xFE[\0s\0]\0\r\0\n\0a\0=\0\x31\0", 18);

const BatchCase kBatchCases[] = {
    {"puts in place, new keys and new sections interleaved",
     "; head\n[s]\na = 1 ; note\nb=\"q\"\n; tail of s\n\n[t]\nx=2\n",
     {{L"s", L"a", L"10"},
      {L"u", L"n1", L"v"},
      {L"s", L"c", L"new"},
      {L"T", L"X", L"20"},
      {L"u", L"n2", L"w"},
      {L"s", L"b", L"plain"}}},
    {"delete then put again moves the key to the end",
     "[s]\na=1\nb=2\nc=3\n",
     {{L"s", L"a", std::nullopt}, {L"s", L"d", L"4"}, {L"s", L"a", L"again"}}},
    {"deleted section put again goes to the end",
     "[s]\na=1\n[t]\nb=2\n",
     {{L"s", L"a", L"x"},
      {L"s", std::nullopt, std::nullopt},
      {L"s", L"z", L"1"},
      {L"t", L"b", L"3"},
      {L"s", L"y", L"2"}}},
    {"several blocks of a section",
     "[s]\na=1\n[t]\nq=1\n[S]\nb=2\na=dup\n",
     {{L"s", L"a", std::nullopt}, {L"s", L"c", L"3"}, {L"S", L"B", L"22"}}},
    {"last line without a break",
     "[s]\na=1",
     {{L"s", L"b", L"2"}, {L"t", L"c", L"3"}, {L"s", L"a", L"11"}}},
    {"last line deleted before a new section",
     "[s]\nk=1\n[t]\nlast=1",
     {{L"t", L"last", std::nullopt}, {L"n", L"a", L"1"}}},
    {"last key deleted, a new key in its place",
     "[s]\na=1\nb=2\n\n[t]\n",
     {{L"s", L"b", std::nullopt}, {L"s", L"c", L"3"}}},
    {"a whole file deleted", "[s]\na=1\n", {{L"s", std::nullopt, std::nullopt}}},
    {"keys without '=' and blanks kept",
     "[s]\n  bare  \n  spaced  =  old  \n",
     {{L"s", L"bare", L"1"}, {L"s", L"spaced", L"new"}, {L" s ", L" added ", L"  v"}}},
    {"new section spelled with blanks around it, then named without them",
     "[s]\na=1\n",
     {{L" n ", L" k ", L"v"}, {L"n", L"j", L"w"}, {L"s ", L" b ", L"2"}}},
    {"new section, then its key deleted",
     "[s]\na=1\n",
     {{L"n", L"k", L"1"}, {L"n", L"k", std::nullopt}, {L"s", L"a", L"2"}}},
    {"CRLF line ends", "[s]\r\na=1\r\n", {{L"s", L"b", L"2"}, {L"t", L"c", L"3"}}},
    {"a missing file",
     std::nullopt,
     {{L"s", L"a", L"1"}, {L"s", L"b", L"2"}, {L"t", L"a", L"3"}, {L"s", L"a", std::nullopt}}},
    {"deletes of a missing file", std::nullopt, {{L"s", L"a", std::nullopt}}},
    {"UTF-16 file", kUtf16Head, {{L"s", L"a", L"\x4E2D"}, {L"t", L"b", L"2"}}},
    {"UTF-16 file ending in a stray byte",
     kUtf16Head + "A",
     {{L"t", L"b", L"2"}, {L"s", L"c", L"3"}}},
    {"a code-page file that must change encoding",
     "[s]\na=caf\xE9\nb=1\n",
     {{L"s", L"b", L"\x4E2D"}, {L"s", L"c", L"plain"}}},
    {"values replaced in lines of UTF-8 text, quoted and bare",
     "[s]\n\xC3\xA4 = \xC3\xB6  ; x\nplain=1\n;h=2\nq = 'old'\n  bare \xC3\xA9  \n",
     {{L"s", L"\xE4", L"\x4E2D"},
      {L"s", L"plain", L"\xE9t\xE9"},
      {L"s", L"q", L"new"},
      {L"s", L"bare \xE9", L"1"},
      {L"s", L"plain", L"1"}}},
    {"a value replaced in a line that is not UTF-8",
     "[s]\na=caf\xE9\nb=1\n",
     {{L"s", L"a", L"x"}, {L"s", L"b", L"2"}}},
    {"a value replaced in a line that is not UTF-8, of a UTF-8 file",
     "[s]\na\xE9=caf\nb=\xC3\xA9\n",
     {{L"s", L"a\xE9", L"x"}, {L"s", L"b", L"2"}}},
    {"a value replaced in a line with a NUL",
     std::string("[s]\na=1\0tail\nb=2\n", 17),
     {{L"s", L"a", L"22"}, {L"s", L"b", L"3"}}},
    {"nothing changes",
     "[s]\na=1\n",
     {{L"s", L"a", L"1"}, {L"s", L"missing", std::nullopt}, {L"gone", std::nullopt, std::nullopt}}},
};

class BatchAsWrites : public testing::TestWithParam<BatchCase> {};

} // namespace

// A batch leaves the bytes that the same writes one after the other leave.
TEST_P(BatchAsWrites, LeavesTheBytesOfOneWriteAfterAnother) {
    const BatchCase& row = GetParam();
    IniFile batched(L"batched.ini");
    IniFile oneByOne(L"one by one.ini");
    if (row.initial) {
        batched.Set(*row.initial);
        oneByOne.Set(*row.initial);
    }
    for (const Op& op : row.ops)
        ASSERT_EQ(Put(oneByOne.path(), arg(op.section), arg(op.key), arg(op.value)), 1);
    ProfileBatchReport report;
    ASSERT_EQ(
        TarvoSDK::Util::WritePrivateProfileChanges(changesOf(row.ops), batched.c_str(), &report),
        1);
    EXPECT_EQ(report.problem, ProfileBatchProblem::None);
    ASSERT_EQ(batched.Exists(), oneByOne.Exists());
    if (!oneByOne.Exists())
        return;
    EXPECT_EQ(batched.Bytes(), oneByOne.Bytes());
    // Reads of the batch's document (kept in the cache) and of the written file agree.
    std::wstring reads;
    for (const IniFile* ini : {&batched, &oneByOne}) {
        std::wstring text = Names(ini->path(), nullptr);
        for (const Op& op : row.ops) {
            if (op.section && op.key)
                text += L"|" + Value(ini->path(), op.section->c_str(), op.key->c_str(), L"-") +
                        L"|" + Names(ini->path(), op.section->c_str());
        }
        if (ini == &batched)
            reads = text;
        else
            EXPECT_EQ(reads, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchAsWrites, testing::ValuesIn(kBatchCases));

namespace {

struct RefusalCase {
    const char* name;
    Op refused;
    ProfileBatchProblem problem;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

const RefusalCase kRefusals[] = {
    {"line break in a value", {L"s", L"k", L"one\ntwo"}, ProfileBatchProblem::RefusedText},
    {"carriage return in a section", {L"s\r", L"k", L"v"}, ProfileBatchProblem::RefusedText},
    {"equals sign in a key", {L"s", L"a=b", L"v"}, ProfileBatchProblem::RefusedText},
    {"key starting with a bracket", {L"s", L"[x", L"v"}, ProfileBatchProblem::RefusedText},
    {"key starting with a semicolon",
     {L"s", L";x", std::nullopt},
     ProfileBatchProblem::RefusedText},
    {"null section with a key", {std::nullopt, L"k", L"v"}, ProfileBatchProblem::NullSection},
};

class RefusedChange : public testing::TestWithParam<RefusalCase> {};

} // namespace

// A refused change in the middle of a batch writes nothing, not even the changes before it,
// and the report names it.
TEST_P(RefusedChange, InTheMiddleLeavesTheFileByteForByte) {
    const RefusalCase& row = GetParam();
    const std::string initial = "; c\n[s]\nk=old\n";
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing file" : "missing file");
        IniFile ini;
        if (exists)
            ini.Set(initial);
        const std::vector<Op> ops{{L"s", L"k", L"new"}, row.refused, {L"t", L"x", L"1"}};
        ProfileBatchReport report;
        EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(changesOf(ops), ini.c_str(), &report),
                  0);
        EXPECT_EQ(report.problem, row.problem);
        EXPECT_EQ(report.change, 1u);
        ASSERT_EQ(ini.Exists(), exists);
        if (exists) {
            EXPECT_EQ(ini.Bytes(), initial);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, RefusedChange, testing::ValuesIn(kRefusals));

// A batch that changes nothing does not write the file.
TEST(Batch, ThatChangesNothingWritesNothing) {
    IniFile ini("[s]\na=1\n", L"test.ini");
    const fs::path file(ini.path());
    const auto old = fs::last_write_time(file) - std::chrono::hours(1);
    fs::last_write_time(file, old);
    const std::vector<Op> ops{
        {L"s", L"a", L"1"}, {L"s", L"b", std::nullopt}, {L"t", std::nullopt, std::nullopt}};
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(changesOf(ops), ini.c_str()), 1);
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(ProfileChanges(), ini.c_str()), 1);
    EXPECT_EQ(fs::last_write_time(file), old);
}

// A batch that cannot be written (its folder is missing) says so and leaves nothing behind.
TEST(Batch, ThatCannotBeWrittenReportsTheFailure) {
    TempDir dir;
    const std::wstring file = (dir.path() / "missing folder" / "test.ini").wstring();
    ProfileBatchReport report;
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(changesOf({{L"s", L"a", L"1"}}),
                                                         file.c_str(), &report),
              0);
    EXPECT_EQ(report.problem, ProfileBatchProblem::WriteFailed);
    EXPECT_EQ(report.change, TarvoSDK::Util::kNoProfileChange);
    EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(changesOf({{L"s", L"a", L"1"}}), nullptr,
                                                         &report),
              0);
    EXPECT_EQ(report.problem, ProfileBatchProblem::NoFileName);
}

namespace {

// An update function from a lambda.
template <typename Function>
int Update(const std::wstring& file, Function function, ProfileBatchReport* report = nullptr) {
    return TarvoSDK::Util::UpdatePrivateProfile(
        file.c_str(), [](void* f) { return (*static_cast<Function*>(f))(); }, &function, report);
}

} // namespace

// Inside an update the file's reads see the update's own changes: values, key lists and
// section lists; outside it, nothing changes until it ends.
TEST(Update, ReadsSeeItsOwnChanges) {
    IniFile ini("[s]\na=1\nb=2\n[t]\nx=1\n", L"test.ini");
    const std::wstring& file = ini.path();
    std::wstring seenFromOtherThread;
    EXPECT_EQ(Update(file,
                     [&] {
                         EXPECT_EQ(Value(file, L"s", L"a"), L"1");
                         EXPECT_EQ(Put(file, L"s", L"a", L"10"), 1);
                         EXPECT_EQ(Put(file, L"s", L"b", nullptr), 1);
                         EXPECT_EQ(Put(file, L"n", L"k", L"v"), 1);
                         EXPECT_EQ(Put(file, L"t", nullptr, nullptr), 1);
                         EXPECT_EQ(Value(file, L"s", L"a"), L"10");
                         EXPECT_EQ(Value(file, L"s", L"b", L"gone"), L"gone");
                         EXPECT_EQ(Names(file, L"s"), L"a|");
                         EXPECT_EQ(Names(file, nullptr), L"s|n|");
                         std::thread([&] { seenFromOtherThread = Value(file, L"s", L"a"); }).join();
                         return 1;
                     }),
              1);
    EXPECT_EQ(seenFromOtherThread, L"1");
    EXPECT_EQ(ini.Bytes(), "[s]\na=10\n[n]\nk=v\n");
}

// Reads of an update that found a section or key absent see them once the update adds them,
// and reads of a section it deletes find it no more.
TEST(Update, ReadsAfterItsOwnChangeOfASectionSeeTheChange) {
    IniFile ini("[s]\na=1\n", L"test.ini");
    const std::wstring& file = ini.path();
    EXPECT_EQ(Update(file,
                     [&] {
                         EXPECT_EQ(Value(file, L"n", L"k", L"-"), L"-");
                         EXPECT_EQ(Put(file, L"n", L"k", L"v"), 1);
                         EXPECT_EQ(Value(file, L"n", L"k", L"-"), L"v");
                         EXPECT_EQ(Value(file, L"s", L"a", L"-"), L"1");
                         EXPECT_EQ(Put(file, L"s", nullptr, nullptr), 1);
                         EXPECT_EQ(Value(file, L"s", L"a", L"-"), L"-");
                         return 1;
                     }),
              1);
    EXPECT_EQ(ini.Bytes(), "[n]\nk=v\n");
}

// An update whose function declines, or whose write was refused, writes nothing.
TEST(Update, DeclinedOrRefusedWritesNothing) {
    const std::string initial = "[s]\nn=1\n";
    IniFile ini(initial, L"test.ini");
    const std::wstring& file = ini.path();
    ProfileBatchReport report;
    EXPECT_EQ(Update(
                  file, [&] { return Put(file, L"s", L"n", L"2") == 1 ? 0 : 1; }, &report),
              0);
    EXPECT_EQ(report.problem, ProfileBatchProblem::Declined);
    EXPECT_EQ(Update(
                  file,
                  [&] {
                      Put(file, L"s", L"n", L"2");
                      EXPECT_EQ(Put(file, L"s", L"bad", L"a\nb"), 0);
                      Put(file, L"s", L"m", L"3");
                      return 1;
                  },
                  &report),
              0);
    EXPECT_EQ(report.problem, ProfileBatchProblem::RefusedText);
    EXPECT_EQ(report.change, 1u);
    EXPECT_EQ(ini.Bytes(), initial);
}

// An update or a batch of the same file inside an update joins it (and so does not wait for
// the lock that the update holds): written with it, or dropped when the inner one declines.
TEST(Update, InsideAnUpdateJoinsIt) {
    IniFile ini("[s]\n", L"test.ini");
    const std::wstring& file = ini.path();
    EXPECT_EQ(Update(file,
                     [&] {
                         Put(file, L"s", L"a", L"1");
                         EXPECT_EQ(Update(file, [&] { return Put(file, L"s", L"b", L"2"); }), 1);
                         EXPECT_EQ(Update(file,
                                          [&] {
                                              Put(file, L"s", L"c", L"3");
                                              return 0;
                                          }),
                                   0);
                         EXPECT_EQ(Value(file, L"s", L"c", L"-"), L"-");
                         EXPECT_EQ(TarvoSDK::Util::WritePrivateProfileChanges(
                                       changesOf({{L"s", L"d", L"4"}}), file.c_str()),
                                   1);
                         return 1;
                     }),
              1);
    EXPECT_EQ(ini.Bytes(), "[s]\na=1\nb=2\nd=4\n");
}

// Processes that each add one to a counter many times: through updates none is lost; through a
// read and a write of their own some are (reported, not asserted: it depends on the timing).
TEST(Update, IncrementsFromManyProcessesAreNeverLost) {
    const long count = Rounds("TARVO_TEST_INCREMENTS", kWindows ? 25 : 100);
    constexpr long kProcesses = 8;
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update ? "update" : "read and write");
        IniFile ini;
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int p = 0; p < kProcesses; ++p) {
            children.push_back(std::make_unique<ChildProcess>(
                kProbe, std::vector<std::wstring>{L"increment", ini.path(), std::to_wstring(count),
                                                  update ? L"update" : L"plain"}));
            ASSERT_TRUE(children.back()->started());
        }
        for (auto& child : children) {
            const ChildResult result = child->wait(std::chrono::minutes(5));
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out.rfind("failed=0", 0), 0u) << result.out;
        }
        const long total = std::wcstol(Value(ini.path(), L"c", L"n").c_str(), nullptr, 10);
        if (update) {
            EXPECT_EQ(total, kProcesses * count);
        } else {
            std::cout << "read and write: " << total << " of " << kProcesses * count
                      << " increments kept, " << kProcesses * count - total << " lost\n";
        }
    }
}

// A snapshot answers from the version it took: a change made after it is not seen, a new
// snapshot sees it, and reads after the snapshot ends read the file again.
TEST(Snapshot, DoesNotSeeLaterChangesWhileANewOneDoes) {
    IniFile ini("[s]\na=old\n", L"test.ini");
    const std::wstring& file = ini.path();
    {
        const TarvoSDK::Util::ProfileSnapshot snapshot(file.c_str());
        std::thread([&] { EXPECT_EQ(Put(file, L"s", L"a", L"new"), 1); }).join();
        EXPECT_EQ(Put(file, L"t", L"b", L"1"), 1);
        EXPECT_EQ(Value(file, L"s", L"a"), L"old");
        EXPECT_EQ(Names(file, nullptr), L"s|");
        {
            const TarvoSDK::Util::ProfileSnapshot newer(file.c_str());
            EXPECT_EQ(Value(file, L"s", L"a"), L"new");
            EXPECT_EQ(Names(file, nullptr), L"s|t|");
        }
        EXPECT_EQ(Value(file, L"s", L"a"), L"old");
    }
    EXPECT_EQ(Value(file, L"s", L"a"), L"new");
    // A snapshot of a missing file answers with the defaults, also after the file appears.
    IniFile later;
    const TarvoSDK::Util::ProfileSnapshot snapshot(later.c_str());
    later.Set("[s]\na=1\n");
    EXPECT_EQ(Value(later.path(), L"s", L"a", L"default"), L"default");
}

// Reads from a snapshot give exactly what the same reads of the file give: defaults, trimming,
// quotes, cut buffers, lists.
TEST(Snapshot, ReadsGiveTheResultsOfSingleReads) {
    IniFile ini("[s]\n  a  =  \"quoted\"  \nlong=0123456789\nempty=\n[t]\nk=1\n", L"test.ini");
    const std::wstring& file = ini.path();
    struct Read {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* defaultValue;
        TarvoSDK::ULong size;
    };
    const Read reads[] = {
        {L"s", L"a", L"", 64},        {L" S ", L" A ", nullptr, 64}, {L"s", L"long", L"", 5},
        {L"s", L"long", L"", 11},     {L"s", L"empty", L"d", 8},     {L"s", L"none", L"  d  ", 8},
        {L"none", L"a", L"\"q\"", 8}, {L"s", nullptr, L"", 64},      {L"s", nullptr, L"", 6},
        {nullptr, nullptr, L"", 64},  {nullptr, nullptr, L"", 3},    {L"t", L"k", L"", 1},
    };
    std::vector<FixedRead> direct;
    for (const Read& read : reads)
        direct.push_back(ReadFixed(read.section, read.key, read.defaultValue, read.size, file));
    const std::wstring names = Names(file, L"s");
    const TarvoSDK::Util::ProfileSnapshot snapshot(file.c_str());
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        const FixedRead fromSnapshot =
            ReadFixed(reads[i].section, reads[i].key, reads[i].defaultValue, reads[i].size, file);
        EXPECT_EQ(fromSnapshot.count, direct[i].count);
        EXPECT_EQ(fromSnapshot.cells, direct[i].cells);
    }
    EXPECT_EQ(Names(file, L"s"), names);
}

namespace {

// The text of a read into the thread's character buffer: the count and every used cell.
std::wstring TextRead(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
    TarvoSDK::ULong count = 0;
    const TarvoSDK::Array<wchar_t>& text =
        TarvoSDK::Util::ReadPrivateProfileText(section, key, file.c_str(), count);
    return std::to_wstring(count) + L":" + std::wstring(text.Data(), text.LengthUsed());
}

// The bytes of ASCII text with each '~' as a letter beyond ASCII (U+00E9) and each '^' as a
// character beyond the first plane (U+1D11E; a letter of one byte in ANSI) in `encoding`:
// "utf8", "utf8bom", "ansi" (one byte, not UTF-8) or "utf16le".
std::string EncodedText(const std::string& text, const std::string& encoding) {
    const bool utf16 = encoding == "utf16le";
    std::string out = encoding == "utf8bom" ? "\xEF\xBB\xBF" : utf16 ? "\xFF\xFE" : "";
    for (const char c : text) {
        if (c == '~')
            out += utf16 ? std::string("\xE9\0", 2) : encoding == "ansi" ? "\xE9" : "\xC3\xA9";
        else if (c == '^')
            out += utf16 ? "\x34\xD8\x1E\xDD" : encoding == "ansi" ? "\xE8" : "\xF0\x9D\x84\x9E";
        else
            out += utf16 ? std::string(1, c) + '\0' : std::string(1, c);
    }
    return out;
}

} // namespace

// Reads of a snapshot into the thread's character buffer (the reads of the manager's views)
// give what the same reads of the file give, in every encoding: ASCII values that fill whole
// eight-byte steps or not, a letter beyond ASCII or a '%' at the edges of those steps, quotes
// and blanks, tokens expanded, lines that do not read, and the lines of a file after an edit.
TEST(Snapshot, TextReadsGiveTheTextOfSingleReads) {
    const ScopedEnv longName(L"TARVO_SNAPSHOT_ROOT", L"/expanded");
    const ScopedEnv shortName(L"TS", L"/short");
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(true);
    // clang-format off
    const std::vector<std::string> values = {
        "", "1", "1234567", "12345678", "123456789", "0123456789abcdef", "0123456789abcdefg",
        "  \"quoted\"  ", "  blanks  ", "\"~\"", "^", "1234567^~",
        "~234567", "1234567~", "12345678~", "0123456789abcde~", "0123456789abcdef~",
        "1234567%", "0123456789abcde%", "%TARVO_SNAPSHOT_ROOT%/x", "a~%TARVO_SNAPSHOT_ROOT%",
        "ab%TS%", "12345678%TS%",
    };
    // clang-format on
    std::string text = "[s]\nbare\n;hidden=12345678\n";
    std::vector<std::wstring> keys = {L"bare", L";hidden", L"missing"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += "k" + std::to_string(i) + "=" + values[i] + "\n";
        keys.push_back(L"k" + std::to_wstring(i));
    }
    const std::wstring shortToken = L"k" + std::to_wstring(values.size() - 2);
    // Keys and values that an edit writes, read in the second round.
    const std::vector<std::wstring> written = {L"12345678", L"1234567\u00E9x", L"x%TS%"};
    for (const std::string encoding : {"utf8", "utf8bom", "ansi", "utf16le"}) {
        SCOPED_TRACE(encoding);
        // Lines that are not UTF-8 in a UTF-8 file read in the ANSI code page, also where the
        // value alone would be valid UTF-8.
        const std::string invalid = encoding == "utf8" || encoding == "utf8bom"
                                        ? "bad\xE9name=caf\xC3\xA9\nbadvalue=\xE9t\xC3\xA9\n"
                                        : "";
        IniFile ini(EncodedText(text, encoding) + invalid, L"text.ini");
        const std::wstring& file = ini.path();
        TarvoSDK::Util::IniRuleSetMapper::Instance().RegisterTarvoIniRules(file, L"/install",
                                                                           L"%TARVO_ROOT%");
        std::vector<std::wstring> read = keys;
        if (!invalid.empty())
            read.insert(read.end(), {L"bad\u00E9name", L"badvalue"});
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            if (round == 1) {
                for (const std::wstring& value : written)
                    TarvoSDK::Util::WritePrivateProfileStringW(L"s", value.c_str(), value.c_str(),
                                                               file.c_str());
                read.insert(read.end(), written.begin(), written.end());
            }
            std::vector<std::wstring> single;
            for (const std::wstring& key : read)
                single.push_back(TextRead(L"s", key.c_str(), file));
            EXPECT_EQ(TextRead(L"s", shortToken.c_str(), file),
                      L"8:ab/short" + std::wstring(1, L'\0'));
            const TarvoSDK::Util::ProfileSnapshot snapshot(file.c_str());
            for (std::size_t i = 0; i < read.size(); ++i)
                EXPECT_EQ(TextRead(L"s", read[i].c_str(), file), single[i]) << read[i];
            EXPECT_EQ(TextRead(L"none", L"k1", file), L"0:" + std::wstring(1, L'\0'));
        }
    }
    TarvoSDK::Util::EnvironmentExpansionSettings::Instance().EnableExpansion(false);
    TarvoSDK::Util::RegistryTesting::ClearIniRules();
}

// Short-lived threads that read inside a snapshot and an update, one round after another,
// while other threads keep taking heap blocks, stamping them and giving them back. What a thread
// kept for its reads and views must be freed once, as it ends, and from its own memory: else
// the heap hands out a block twice (a stamp that changes under its owner fails the test) or
// breaks (the program ends).
TEST(Threads, ThatReadAndEndLeaveTheHeapWhole) {
    const int rounds = Rounds("TARVO_TEST_THREAD_ROUNDS", 300);
    IniFile ini("[s]\na=1\n", L"a-name-longer-than-any-short-string.ini");
    const std::wstring& file = ini.path();
    std::atomic<bool> stop{false};
    std::atomic<int> changedStamps{0};
    std::vector<std::thread> churners;
    for (std::uint64_t c = 0; c < 3; ++c) {
        churners.emplace_back([&, c] {
            struct Block {
                std::unique_ptr<std::uint64_t[]> words;
                std::size_t count = 0;
                std::uint64_t stamp = 0;
            };
            std::vector<Block> blocks(64);
            std::uint64_t serial = 0;
            const auto intact = [](const Block& block) {
                return std::all_of(block.words.get(), block.words.get() + block.count,
                                   [&](std::uint64_t word) { return word == block.stamp; });
            };
            while (!stop) {
                Block& block = blocks[serial % blocks.size()];
                if (!intact(block))
                    ++changedStamps;
                block.count = 2 + serial % 12; // 16 to 104 bytes: small strings and vectors
                block.stamp = (c << 56) | (++serial << 1) | 1;
                block.words = std::make_unique<std::uint64_t[]>(block.count);
                std::fill(block.words.get(), block.words.get() + block.count, block.stamp);
            }
            for (const Block& block : blocks) {
                if (!intact(block))
                    ++changedStamps;
            }
        });
    }
    std::atomic<int> wrongReads{0};
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&] {
                const TarvoSDK::Util::ProfileSnapshot snapshot(file.c_str());
                if (Value(file, L"s", L"a") != L"1")
                    ++wrongReads;
                Update(file, [&] { return Value(file, L"s", L"a") == L"1" ? 0 : 1; });
            });
        }
        for (auto& reader : readers)
            reader.join();
    }
    stop = true;
    for (auto& churner : churners)
        churner.join();
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(changedStamps, 0);
    EXPECT_EQ(ini.Bytes(), "[s]\na=1\n");
}

// A writer of batches killed at random moments: every round, the file holds one whole batch
// (all keys of one round, and [extra] as that round left it), never part of one.
TEST(Batch, WriterKilledAtRandomMomentsLeavesAWholeBatch) {
    const int rounds = Rounds("TARVO_TEST_KILL_ROUNDS", kWindows ? 20 : 200);
    constexpr int kKeys = 20;
    IniFile ini;
    std::string initial = "; keep me\n[s]\n";
    for (int i = 0; i < kKeys; ++i)
        initial += "k" + std::to_string(i) + "=old\n";
    initial += "[pad]\np=" + std::string(16 << 10, 'x') + "\n";
    ini.Set(initial);
    TempDir markers;
    std::mt19937 random(2024);
    int changed = 0;
    std::wstring last = L"old";
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path marker = markers.path() / "started";
        fs::remove(marker);
        const std::wstring tag = L"r" + std::to_wstring(round);
        ChildProcess writer(
            kProbe, {L"batch-loop", ini.path(), std::to_wstring(kKeys), marker.wstring(), tag});
        ASSERT_TRUE(writer.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (round % 4 != 0) {
            // From the first batch on; every fourth round kills the writer as early as it can.
            while (!fs::exists(marker) && writer.running() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 10000)(random)));
        writer.kill();
        writer.wait();

        const std::wstring value = Value(ini.path(), L"s", L"k0", L"(missing)");
        for (int i = 1; i < kKeys; ++i) {
            const std::wstring key = L"k" + std::to_wstring(i);
            ASSERT_EQ(Value(ini.path(), L"s", key.c_str(), L"(missing)"), value) << Narrow(key);
        }
        ASSERT_TRUE(value == last || value.rfind(tag + L"-", 0) == 0) << Narrow(value);
        const std::wstring extra = Value(ini.path(), L"extra", L"x", L"(none)");
        if (value != L"old") {
            const long number = std::wcstol(value.c_str() + value.rfind(L'-') + 1, nullptr, 10);
            EXPECT_EQ(extra, number % 2 == 1 ? value : L"(none)");
        }
        TarvoSDK::Array<wchar_t> padding(8);
        ASSERT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"pad", L"p", L"", padding, ini.c_str()),
                  16u << 10);
        if (value != last)
            ++changed;
        last = value;
    }
    // Most rounds get some batches written before the kill.
    EXPECT_GT(changed, rounds / 4);
}
