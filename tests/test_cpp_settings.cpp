// tarvo::Settings, the UTF-8 layer for C++ callers: optional results with the status of the C
// interface behind them, texts longer than its first buffer, names given once, and text with a
// NUL inside, which a C string would silently cut.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tarvo/Settings.h"
#include "tests/support/IniFiles.h"

namespace tarvo_test {
namespace {

// Runs tarvo::Settings on a separate ini file for each test and checks both the value a call gives
// and the status behind it. Setters and deletions return the status itself, while getters return
// an optional and report the status through a trailing pointer that may be left out. Within a test
// the steps build on one another, so later expectations depend on earlier writes and on their
// order. Raw file bytes are compared where the moment of writing matters.
TEST(CppSettings, ValuesAsOptionals) {
    IniFile ini;
    tarvo_status status = -1;
    std::optional<tarvo::Settings> opened = tarvo::Settings::open(Narrow(ini.path()), &status);
    ASSERT_TRUE(opened);
    EXPECT_EQ(status, TARVO_OK);
    // Moved into a const object, so every getter, setter and deletion below has to be callable on
    // a const Settings.
    const tarvo::Settings settings = std::move(*opened);
    EXPECT_EQ(Widen(settings.path()), ini.path());

    const std::string longText(1000, 'x');
    EXPECT_EQ(settings.setText("S", "long", longText), TARVO_OK);
    EXPECT_EQ(settings.getText("S", "long"), longText);
    EXPECT_EQ(settings.setInt("S", "int", -3), TARVO_OK);
    // Written as S and int, read as s and INT: names match whatever their case.
    EXPECT_EQ(settings.getInt("s", "INT"), -3);
    EXPECT_EQ(settings.setUInt("S", "uint", 4000000000u), TARVO_OK);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so it survives only if it
    // never passes through an int32.
    EXPECT_EQ(settings.getUInt("S", "uint"), 4000000000u);
    EXPECT_EQ(settings.setBool("S", "bool", true), TARVO_OK);
    EXPECT_EQ(settings.getBool("S", "bool"), true);
    EXPECT_EQ(settings.setDouble("S", "double", 0.1), TARVO_OK);
    // Compared exactly, so the stored text must carry enough digits to give back the same double.
    EXPECT_EQ(settings.getDouble("S", "double"), 0.1);
    std::vector<std::int32_t> many(40);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::int32_t>(i) - 20;
    EXPECT_EQ(settings.setIntList("S", "ints", many), TARVO_OK);
    EXPECT_EQ(settings.getIntList("S", "ints"), many);
    EXPECT_EQ(settings.setUIntList("S", "uints", {1, 2}), TARVO_OK);
    EXPECT_EQ(settings.getUIntList("S", "uints"), (std::vector<std::uint32_t>{1, 2}));
    // An empty list is a value of its own: it reads back as an empty vector, not as nullopt.
    EXPECT_EQ(settings.setDoubleList("S", "doubles", {}), TARVO_OK);
    EXPECT_EQ(settings.getDoubleList("S", "doubles"), std::vector<double>{});

    // No value: nullopt, and the status says why.
    EXPECT_EQ(settings.getInt("S", "none", &status), std::nullopt);
    EXPECT_EQ(status, TARVO_ABSENT);
    // The key exists but holds 0.1, which is reported as the wrong type and not cut to 0.
    EXPECT_EQ(settings.getInt("S", "double", &status), std::nullopt);
    EXPECT_EQ(status, TARVO_WRONG_TYPE);
    EXPECT_EQ(settings.setText("S", "k=", "v"), TARVO_REFUSED);

    EXPECT_TRUE(settings.exists("S"));
    EXPECT_TRUE(settings.exists("S", "long"));
    EXPECT_EQ(settings.sections(), std::vector<std::string>{"S"});
    // Keys come in the order of their first write. The refused "k=" and the merely read "none"
    // have left no trace.
    EXPECT_EQ(settings.keys("S"), (std::vector<std::string>{"long", "int", "uint", "bool", "double",
                                                            "ints", "uints", "doubles"}));
    EXPECT_EQ(settings.deleteKey("S", "long"), TARVO_OK);
    EXPECT_EQ(settings.deleteKey("S", "long"), TARVO_ABSENT);
    EXPECT_EQ(settings.deleteSection("S"), TARVO_OK);
    EXPECT_EQ(settings.keys("S", &status), std::nullopt);
    EXPECT_EQ(status, TARVO_ABSENT);
}

TEST(CppSettings, TextWithANulInsideIsNeverCut) {
    IniFile ini;
    const std::optional<tarvo::Settings> settings = tarvo::Settings::open(Narrow(ini.path()));
    ASSERT_TRUE(settings);
    using namespace std::string_literals;
    // The s suffix keeps all eight characters; as a plain literal the text would end after "a".
    EXPECT_EQ(settings->setText("S", "k", "a\0[evil]"s), TARVO_REFUSED);
    EXPECT_EQ(settings->setInt("S", "k\0x"s, 1), TARVO_REFUSED);
    EXPECT_FALSE(ini.Exists());
    // "k" is what "k\0x" would become if cut, so the absences below show that names are compared
    // whole.
    ASSERT_EQ(settings->setText("S", "k", "v"), TARVO_OK);
    tarvo_status status = -1;
    EXPECT_EQ(settings->getText("S", "k\0x"s, &status), std::nullopt);
    EXPECT_EQ(status, TARVO_ABSENT);
    EXPECT_FALSE(settings->exists("S\0"s));
    EXPECT_EQ(settings->deleteKey("S", "k\0"s), TARVO_ABSENT);
    EXPECT_EQ(settings->getText("S", "k"), "v");
    EXPECT_EQ(tarvo::Settings::open("a\0b"s, &status), std::nullopt);
    EXPECT_EQ(status, TARVO_INVALID_ARGUMENT);
}

} // namespace
} // namespace tarvo_test

// A batch writes its changes together when committed; an update's view reads its own writes;
// a snapshot reads one version and writes nothing.
TEST(CppSettings, BatchUpdateAndSnapshot) {
    tarvo_test::IniFile ini("[S]\nn=1\n", L"test.ini");
    auto settings = tarvo::Settings::open(tarvo_test::Narrow(ini.path()));
    ASSERT_TRUE(settings);
    auto batch = settings->beginBatch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->setInt("S", "a", 1), TARVO_OK);
    EXPECT_EQ(batch->setText("S", "b", "two"), TARVO_OK);
    // Both setters have returned TARVO_OK, yet the file stays untouched until commit.
    EXPECT_EQ(ini.Bytes(), "[S]\nn=1\n");
    EXPECT_EQ(batch->commit(), TARVO_OK);
    EXPECT_EQ(ini.Bytes(), "[S]\nn=1\na=1\nb=two\n");

    // Here n goes from 1 to 2, and the true returned by the callback lets the update be written.
    EXPECT_EQ(settings->update([](tarvo::Settings& view) {
        const auto n = view.getInt("S", "n");
        return n && view.setInt("S", "n", *n + 1) == TARVO_OK && view.getInt("S", "n") == 2;
    }),
              TARVO_OK);
    // Returning false drops the 100 and gives TARVO_ABSENT; the snapshot below still finds 2.
    EXPECT_EQ(settings->update([](tarvo::Settings& view) {
        view.setInt("S", "n", 100);
        return false;
    }),
              TARVO_ABSENT);
    // An exception also drops the change, and it reaches the caller unchanged.
    EXPECT_THROW(settings->update([](tarvo::Settings& view) -> bool {
        view.setInt("S", "n", 100);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);

    auto snapshot = settings->snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(settings->setInt("S", "n", 3), TARVO_OK);
    EXPECT_EQ(snapshot->getInt("S", "n"), 2);
    EXPECT_EQ(snapshot->setInt("S", "n", 4), TARVO_READ_ONLY);
    EXPECT_EQ(settings->getInt("S", "n"), 3);
}
