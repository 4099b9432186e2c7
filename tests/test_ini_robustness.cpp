// Reads accept any bytes: random files of structure characters, line breaks, NULs, byte order
// marks and bytes that are no valid text, and huge lines. Nothing may crash, read outside a
// buffer or leave a list unterminated (run under the sanitizers as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/IniFiles.h"

using namespace tarvo_test;

namespace {

std::string RandomFile(std::mt19937& random) {
    // Pieces as views, so that the one holding a NUL keeps its length.
    static const std::string_view kPieces[] = {"[",
                                               "]",
                                               "=",
                                               ";",
                                               "#",
                                               "\"",
                                               "'",
                                               " ",
                                               "\t",
                                               "\r",
                                               "\n",
                                               "\r\n",
                                               std::string_view("\0", 1),
                                               "\x1A",
                                               "k",
                                               "Key",
                                               "sec",
                                               "\xFF",
                                               "\xC3",
                                               "\xC3\xA4",
                                               "\xED\xA0\x80",
                                               "\xF0\x9F\x98\x80",
                                               "\xEF\xBB\xBF",
                                               "\xFF\xFE",
                                               "\xFE\xFF",
                                               "\x80",
                                               "a",
                                               "[s]",
                                               "k=v"};
    const std::size_t count = sizeof kPieces / sizeof kPieces[0];
    std::uniform_int_distribution<std::size_t> piece(0, count - 1);
    std::uniform_int_distribution<int> length(0, 120);
    std::string bytes;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
        const std::size_t at = piece(random);
        bytes += kPieces[at];
    }
    return bytes;
}

// Every name of a name list, checking that the list ends inside what the engine reported.
std::vector<std::wstring> Split(const TarvoSDK::Array<wchar_t>& buffer, TarvoSDK::ULong count) {
    EXPECT_GE(buffer.LengthUsed(), static_cast<TarvoSDK::ArrayLength>(count) + 1);
    EXPECT_EQ(buffer.Data()[count], L'\0');
    std::vector<std::wstring> names;
    std::size_t at = 0;
    while (at < count) {
        const std::wstring name(buffer.Data() + at);
        EXPECT_FALSE(name.empty());
        names.push_back(name);
        at += name.size() + 1;
    }
    EXPECT_EQ(at, count);
    return names;
}

} // namespace

TEST(Robustness, RandomFilesReadAndWriteSafely) {
    std::mt19937 random(20250101);
    IniFile ini;
    for (int round = 0; round < 400; ++round) {
        const std::string bytes = RandomFile(random);
        ini.Set(bytes);
        TarvoSDK::Array<wchar_t> sections(8);
        const auto n = TarvoSDK::Util::GetPrivateProfileSectionNamesW(sections, ini.c_str());
        for (const std::wstring& section : Split(sections, n)) {
            TarvoSDK::Array<wchar_t> keys(8);
            const auto k = TarvoSDK::Util::GetPrivateProfileStringW(section.c_str(), nullptr, L"",
                                                                    keys, ini.c_str());
            for (const std::wstring& key : Split(keys, k)) {
                for (const TarvoSDK::ULong size : {1u, 2u, 3u, 64u}) {
                    const FixedRead read =
                        ReadFixed(section.c_str(), key.c_str(), L"", size, ini.path());
                    ASSERT_TRUE(read.guardsIntact);
                    ASSERT_LT(read.count, size);
                    ASSERT_EQ(read.cells[read.count], L'\0');
                }
            }
            const FixedRead list = ReadFixed(section.c_str(), nullptr, L"", 5, ini.path());
            ASSERT_TRUE(list.guardsIntact);
        }
        // A write keeps every other byte: removing what it added gives the file back.
        ASSERT_EQ(Put(ini.path(), L"robust", L"k", L"v"), 1) << round;
        ASSERT_EQ(Value(ini.path(), L"robust", L"k"), L"v") << [&] {
            std::string hex;
            for (const char c : bytes)
                hex += " " + std::to_string(static_cast<unsigned char>(c));
            return hex;
        }();
        ASSERT_EQ(Put(ini.path(), L"robust", L"k", nullptr), 1);
    }
}

TEST(Robustness, HugeLinesAndManyKeys) {
    IniFile ini;
    std::string bytes =
        "[s]\n" + std::string(5 << 20, 'x') + "\n" + "k=" + std::string(3 << 20, ';') + "\n[t]\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ini.Set(bytes);
    TarvoSDK::Array<wchar_t> value(8);
    EXPECT_EQ(TarvoSDK::Util::GetPrivateProfileStringW(L"s", L"k", L"", value, ini.c_str()),
              3u << 20);
    EXPECT_EQ(Value(ini.path(), L"t", L"key19999"), L"19999");
    EXPECT_EQ(Put(ini.path(), L"t", L"key0", L"changed"), 1);
    EXPECT_EQ(Value(ini.path(), L"t", L"key0"), L"changed");
    EXPECT_EQ(ini.Bytes().size(), bytes.size() + 6);
}

// A file whose parsed form needs more memory than is left: in a child whose address space
// allows only 16 MB more than it has, an 8 MB file of four million lines (whose table of lines
// alone needs far more) reads as a file that cannot be read (the default, an empty list) and a
// write returns 0 with the file untouched; no exception leaves the engine.
TEST(Robustness, FileLargerThanTheMemoryLeft) {
    IniFile ini;
    std::string bytes = "[s]\nk=v\n[pad]\n";
    while (bytes.size() < (8u << 20))
        bytes += "p\n";
    ini.Set(bytes);
    const fs::path probe = SiblingProgram("ini_probe");
    const struct {
        const char* name;
        std::vector<std::wstring> args;
        std::string printed;
    } rows[] = {
        {"fixed buffer",
         {L"read-limited", L"16", ini.path(), L"s", L"k", L"16"},
         "result=9\ntext=(default)\n"},
        {"character buffer",
         {L"read-limited", L"16", ini.path(), L"s", L"k", L"0"},
         "result=9\ntext=(default)\n"},
        {"key list", {L"read-limited", L"16", ini.path(), L"s", L"-", L"0"}, "result=0\ntext=\n"},
        {"section list",
         {L"read-limited", L"16", ini.path(), L"-", L"-", L"16"},
         "result=0\ntext=\n"},
        {"write", {L"write-limited", L"16", ini.path(), L"s", L"k", L"new"}, "result=0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ChildResult child = RunChild(probe, row.args);
        ASSERT_EQ(child.exitCode, 0) << child.err;
        std::string out = child.out;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end()); // Windows' text mode
        if (out.rfind("limited=1\n", 0) != 0)
            GTEST_SKIP() << "the address space cannot be limited here";
        EXPECT_EQ(out, "limited=1\n" + row.printed);
    }
    EXPECT_TRUE(ini.Bytes() == bytes) << "the file changed";
}
