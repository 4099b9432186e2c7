// The C interface (tarvo.h) on real files: every type written in the manager's text forms and
// read back, typed reads that take the whole text (and agree with the manager's reads wherever
// both take a text), fallbacks of absent values, refused input that leaves the file as it was,
// invalid arguments, exact-fit and one-short buffers, name lists, text between UTF-8 and wide
// forms, failed writes, and failures inside the library that end as statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/ConfigManager.h"
#include "tarvo/tarvo.h"
#include "tarvoutil/Memory.h"
#include "tarvoutil/MemoryTesting.h"
#include "tests/support/CInterface.h"
#include "tests/support/IniFiles.h"
#include "tests/support/ProfileSandbox.h"

namespace tarvo_test {
namespace {

class CInterfaceTest : public ::testing::Test {
protected:
    IniFile ini;
    SettingsHandle settings = OpenSettings(ini.path());
};

// ---- Writes and their text forms -------------------------------------------------------------

TEST_F(CInterfaceTest, WritesStoreTheManagersTextFormsAndReadBack) {
    tarvo_settings* s = settings.get();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* key;
        std::function<tarvo_status()> write;
        const char* stored;
        std::function<bool()> readsBack;
    };
    const auto intIs = [s](const char* key, std::int32_t expected) {
        std::int32_t v = 0;
        return tarvo_get_int(s, "S", key, 0, &v) == TARVO_OK && v == expected;
    };
    const auto doubleIs = [s](const char* key, double expected) {
        double v = 0;
        return tarvo_get_double(s, "S", key, 0, &v) == TARVO_OK &&
               (std::isnan(expected) ? std::isnan(v) : v == expected);
    };
    const std::int32_t ints[] = {1, -2, 3};
    const std::uint32_t uints[] = {7, 4294967295u};
    const double doubles[] = {0.5, 2, 1e-7};
    const Row rows[] = {
        {"int", [&] { return tarvo_set_int(s, "S", "int", INT32_MIN); }, "-2147483648",
         [&] { return intIs("int", INT32_MIN); }},
        {"uint", [&] { return tarvo_set_uint(s, "S", "uint", 4294967295u); }, "4294967295",
         [&] {
             std::uint32_t v = 0;
             return tarvo_get_uint(s, "S", "uint", 0, &v) == TARVO_OK && v == 4294967295u;
         }},
        {"true", [&] { return tarvo_set_bool(s, "S", "true", 7); }, "1",
         [&] {
             int v = 0;
             return tarvo_get_bool(s, "S", "true", 0, &v) == TARVO_OK && v == 1;
         }},
        {"false", [&] { return tarvo_set_bool(s, "S", "false", 0); }, "0",
         [&] {
             int v = 1;
             return tarvo_get_bool(s, "S", "false", 1, &v) == TARVO_OK && v == 0;
         }},
        {"tenth", [&] { return tarvo_set_double(s, "S", "tenth", 0.1); }, "0.1",
         [&] { return doubleIs("tenth", 0.1); }},
        {"tiny", [&] { return tarvo_set_double(s, "S", "tiny", 1e-7); }, "1e-07",
         [&] { return doubleIs("tiny", 1e-7); }},
        {"third", [&] { return tarvo_set_double(s, "S", "third", 1.0 / 3); }, "0.3333333333333333",
         [&] { return doubleIs("third", 1.0 / 3); }},
        {"inf", [&] { return tarvo_set_double(s, "S", "inf", -inf); }, "-inf",
         [&] { return doubleIs("inf", -inf); }},
        {"nan", [&] { return tarvo_set_double(s, "S", "nan", std::nan("")); }, "nan",
         [&] { return doubleIs("nan", std::nan("")); }},
        {"ints", [&] { return tarvo_set_int_list(s, "S", "ints", ints, 3); }, "1 -2 3",
         [&] {
             std::int32_t v[3] = {};
             std::size_t n = 0;
             return tarvo_get_int_list(s, "S", "ints", v, 3, &n) == TARVO_OK && n == 3 &&
                    v[0] == 1 && v[1] == -2 && v[2] == 3;
         }},
        {"uints", [&] { return tarvo_set_uint_list(s, "S", "uints", uints, 2); }, "7 4294967295",
         [&] {
             std::uint32_t v[2] = {};
             std::size_t n = 0;
             return tarvo_get_uint_list(s, "S", "uints", v, 2, &n) == TARVO_OK && n == 2 &&
                    v[0] == 7 && v[1] == 4294967295u;
         }},
        {"doubles", [&] { return tarvo_set_double_list(s, "S", "doubles", doubles, 3); },
         "0.5 2 1e-07",
         [&] {
             double v[3] = {};
             std::size_t n = 0;
             return tarvo_get_double_list(s, "S", "doubles", v, 3, &n) == TARVO_OK && n == 3 &&
                    v[0] == 0.5 && v[1] == 2 && v[2] == 1e-7;
         }},
        {"none", [&] { return tarvo_set_int_list(s, "S", "none", nullptr, 0); }, "",
         [&] {
             std::size_t n = 9;
             return tarvo_get_double_list(s, "S", "none", nullptr, 0, &n) == TARVO_OK && n == 0;
         }},
        {"text", [&] { return tarvo_set_text(s, "S", "text", "a = b ; c"); }, "a = b ; c",
         [&] { return ReadText(s, "S", "text").text == "a = b ; c"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_EQ(row.write(), TARVO_OK) << tarvo_last_error();
        EXPECT_STREQ(tarvo_last_error(), "");
        const TextRead stored = ReadText(s, "S", row.key);
        EXPECT_EQ(stored.status, TARVO_OK);
        EXPECT_EQ(stored.text, row.stored);
        EXPECT_TRUE(row.readsBack());
    }
    // A host's manager reads what the C interface wrote.
    ConfigManager manager(nullptr, nullptr, 0);
    manager.setIniFile(ini.c_str());
    manager.setSection(L"S");
    int asInt = 0;
    float asFloat = 0;
    EXPECT_NE(manager.getInt(L"int", &asInt), 0);
    EXPECT_EQ(asInt, INT32_MIN);
    EXPECT_NE(manager.getFloat(L"tiny", &asFloat), 0);
    EXPECT_EQ(asFloat, 1e-7f);
}

// ---- Typed reads -----------------------------------------------------------------------------

// A stored text and what each typed read gives for it; nullopt: TARVO_WRONG_TYPE.
struct StrictRow {
    const char* text;
    std::optional<std::int32_t> asInt;
    std::optional<std::uint32_t> asUInt;
    std::optional<int> asBool;
    std::optional<double> asDouble;
};

const StrictRow kStrictRows[] = {
    {"42", 42, 42u, 1, 42.0},
    {"+5", 5, std::nullopt, 1, 5.0},
    {"-7", -7, std::nullopt, 1, -7.0},
    {"0", 0, 0u, 0, 0.0},
    {"010", 10, 10u, 1, 10.0},
    {"12abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"0x1F", std::nullopt, 31u, std::nullopt, std::nullopt},
    {"0x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"--1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"2147483648", std::nullopt, 2147483648u, std::nullopt, 2147483648.0},
    {"4294967296", std::nullopt, std::nullopt, std::nullopt, 4294967296.0},
    {"1.5", std::nullopt, std::nullopt, std::nullopt, 1.5},
    {"-1e3", std::nullopt, std::nullopt, std::nullopt, -1000.0},
    {"2,5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"5 6", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"true", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"inf", std::nullopt, std::nullopt, std::nullopt, std::numeric_limits<double>::infinity()},
    {"1e999", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"\xEF\xBC\x91", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, // fullwidth 1
};

TEST_F(CInterfaceTest, TypedReadsTakeOnlyTheWholeTextAndAgreeWithTheManager) {
    std::string file = "[S]\n";
    for (std::size_t i = 0; i < std::size(kStrictRows); ++i)
        file += "k" + std::to_string(i) + "=" + kStrictRows[i].text + "\n";
    ini.Set(file);
    ConfigManager manager(nullptr, nullptr, 0);
    manager.setIniFile(ini.c_str());
    manager.setSection(L"S");

    for (std::size_t i = 0; i < std::size(kStrictRows); ++i) {
        const StrictRow& row = kStrictRows[i];
        SCOPED_TRACE(row.text);
        const std::string key = "k" + std::to_string(i);
        const std::wstring wkey = Widen(key);
        const char* k = key.c_str();

        std::int32_t i32 = -99;
        const tarvo_status intStatus = tarvo_get_int(settings.get(), "S", k, -99, &i32);
        EXPECT_EQ(intStatus, row.asInt ? TARVO_OK : TARVO_WRONG_TYPE) << tarvo_last_error();
        EXPECT_EQ(i32, row.asInt.value_or(-99)); // the fallback, when not an int
        if (row.asInt) {
            int managerValue = 0;
            manager.getInt(wkey.c_str(), &managerValue);
            EXPECT_EQ(managerValue, *row.asInt);
        } else {
            EXPECT_NE(std::strstr(tarvo_last_error(), "which is not an int"), nullptr)
                << tarvo_last_error();
        }

        std::uint32_t u32 = 99;
        EXPECT_EQ(tarvo_get_uint(settings.get(), "S", k, 99, &u32),
                  row.asUInt ? TARVO_OK : TARVO_WRONG_TYPE);
        EXPECT_EQ(u32, row.asUInt.value_or(99));
        if (row.asUInt) {
            TarvoSDK::ULong managerValue = 0;
            manager.getULong(wkey.c_str(), &managerValue);
            EXPECT_EQ(managerValue, *row.asUInt);
        }

        int b = -1;
        EXPECT_EQ(tarvo_get_bool(settings.get(), "S", k, -1, &b),
                  row.asBool ? TARVO_OK : TARVO_WRONG_TYPE);
        EXPECT_EQ(b, row.asBool.value_or(-1));
        if (row.asBool) {
            bool managerValue = false;
            manager.getBool(wkey.c_str(), &managerValue);
            EXPECT_EQ(managerValue ? 1 : 0, *row.asBool);
        }

        double d = -99;
        EXPECT_EQ(tarvo_get_double(settings.get(), "S", k, -99, &d),
                  row.asDouble ? TARVO_OK : TARVO_WRONG_TYPE);
        EXPECT_EQ(d, row.asDouble.value_or(-99));
        if (row.asDouble) {
            float managerValue = 0;
            manager.getFloat(wkey.c_str(), &managerValue);
            EXPECT_EQ(managerValue, static_cast<float>(*row.asDouble));
        }
    }
}

TEST_F(CInterfaceTest, ListReadsTakeBlankSeparatedElementsOfTheType) {
    using I = std::vector<std::int32_t>;
    using U = std::vector<std::uint32_t>;
    using D = std::vector<double>;
    struct Row {
        const char* text;
        std::optional<I> ints;
        std::optional<U> uints;
        std::optional<D> doubles;
    };
    const Row rows[] = {
        {"1 2 3", I{1, 2, 3}, U{1, 2, 3}, D{1, 2, 3}},
        {"1\t \t2", I{1, 2}, U{1, 2}, D{1, 2}},
        {"-1 5", I{-1, 5}, std::nullopt, D{-1, 5}},
        {"1-2", std::nullopt, std::nullopt, std::nullopt},
        {"0x10 0x20", std::nullopt, U{16, 32}, std::nullopt},
        {"1.5 2.5", std::nullopt, std::nullopt, D{1.5, 2.5}},
        {"1 2 x", std::nullopt, std::nullopt, std::nullopt},
        {"", I{}, U{}, D{}},
    };
    std::string file = "[L]\n";
    for (std::size_t i = 0; i < std::size(rows); ++i)
        file += "k" + std::to_string(i) + "=" + rows[i].text + "\n";
    ini.Set(file);

    const auto check = [&](const std::string& key, auto get, const auto& expected) {
        using T = typename std::decay_t<decltype(*expected)>::value_type;
        std::vector<T> values(8, T(77));
        std::size_t count = 99;
        const tarvo_status status =
            get(settings.get(), "L", key.c_str(), values.data(), values.size(), &count);
        if (!expected) {
            EXPECT_EQ(status, TARVO_WRONG_TYPE);
            EXPECT_EQ(count, 0u);
            EXPECT_NE(std::strstr(tarvo_last_error(), "element"), nullptr) << tarvo_last_error();
            return;
        }
        ASSERT_EQ(status, TARVO_OK) << tarvo_last_error();
        values.resize(count);
        EXPECT_EQ(values, *expected);
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].text);
        const std::string key = "k" + std::to_string(i);
        check(key, tarvo_get_int_list, rows[i].ints);
        check(key, tarvo_get_uint_list, rows[i].uints);
        check(key, tarvo_get_double_list, rows[i].doubles);
    }
}

// ---- Absent values -----------------------------------------------------------------------------

TEST_F(CInterfaceTest, AbsentValuesGiveTheFallback) {
    IniFile missingFile(L"missing.ini");
    SettingsHandle none = OpenSettings(missingFile.path());
    ini.Set("[S]\nempty=\nblank=   \nset=5\n");
    struct Row {
        tarvo_settings* settings;
        const char* section;
        const char* key;
        bool emptyValue; // the key is there with an empty value
    };
    const Row rows[] = {
        {none.get(), "S", "set", false}, // no file
        {settings.get(), "T", "set", false},
        {settings.get(), "S", "other", false},
        {settings.get(), "S", "empty", true},
        {settings.get(), "S", "blank", true}, // blanks at either end are not stored
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        const TextRead text = ReadText(row.settings, row.section, row.key, "dflt");
        EXPECT_EQ(text.status, row.emptyValue ? TARVO_OK : TARVO_ABSENT);
        EXPECT_EQ(text.text, row.emptyValue ? "" : "dflt");
        if (!row.emptyValue) {
            EXPECT_NE(std::strstr(tarvo_last_error(), row.key), nullptr) << tarvo_last_error();
        }
        EXPECT_EQ(ReadText(row.settings, row.section, row.key).text, "");

        // A number or bool that is empty is absent as well.
        std::int32_t i = 0;
        EXPECT_EQ(tarvo_get_int(row.settings, row.section, row.key, 7, &i), TARVO_ABSENT);
        EXPECT_EQ(i, 7);
        double d = 0;
        EXPECT_EQ(tarvo_get_double(row.settings, row.section, row.key, 2.5, &d), TARVO_ABSENT);
        EXPECT_EQ(d, 2.5);
        // The empty list is a value; a missing key is not.
        std::size_t count = 9;
        EXPECT_EQ(tarvo_get_int_list(row.settings, row.section, row.key, nullptr, 0, &count),
                  row.emptyValue ? TARVO_OK : TARVO_ABSENT);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(tarvo_exists(row.settings, row.section, row.key),
                  row.emptyValue ? TARVO_OK : TARVO_ABSENT);
    }
    EXPECT_FALSE(missingFile.Exists()); // reads create nothing
}

// ---- Refused input -----------------------------------------------------------------------------

TEST_F(CInterfaceTest, InputThatWouldChangeTheStructureIsRefusedAndWritesNothing) {
    const std::string before = "[S]\nk=old\n";
    ini.Set(before);
    struct Row {
        const char* section;
        const char* key;
        const char* value;
        const char* cause;
    };
    const Row rows[] = {
        {"a\nb", "k", "v", "section name contains a line break"},
        {"S\r", "k", "v", "section name contains a line break"},
        {"S", "k=v", "v", "contains '='"},
        {"S", "[k", "v", "starts with '['"},
        {"S", " ;k", "v", "starts with ';'"},
        {"S", "k\n", "v", "key contains a line break"},
        {"S", "k", "v\r", "value contains a line break"},
        {"S", "k", "v\n[evil]\nx=1", "value contains a line break"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        EXPECT_EQ(tarvo_set_text(settings.get(), row.section, row.key, row.value), TARVO_REFUSED);
        EXPECT_NE(std::strstr(tarvo_last_error(), row.cause), nullptr) << tarvo_last_error();
        EXPECT_EQ(tarvo_set_text_w(settings.get(), Widen(row.section).c_str(),
                                   Widen(row.key).c_str(), Widen(row.value).c_str()),
                  TARVO_REFUSED);
        if (std::strchr(row.value, '\n') || std::strchr(row.value, '\r'))
            continue; // the typed writes take no text value
        EXPECT_EQ(tarvo_set_int(settings.get(), row.section, row.key, 1), TARVO_REFUSED);
        const double one = 1;
        EXPECT_EQ(tarvo_set_double_list(settings.get(), row.section, row.key, &one, 1),
                  TARVO_REFUSED);
    }
    EXPECT_EQ(ini.Bytes(), before);
}

// ---- Invalid arguments -------------------------------------------------------------------------

TEST_F(CInterfaceTest, InvalidArgumentsAreRefusedBeforeAnythingHappens) {
    tarvo_settings* s = settings.get();
    std::int32_t value = 0;
    char buffer[8] = "xx";
    std::size_t count = 0;
    struct Row {
        const char* what;
        std::function<tarvo_status()> call;
        const char* message;
    };
    const Row rows[] = {
        {"null handle", [&] { return tarvo_set_int(nullptr, "S", "k", 1); }, "handle is NULL"},
        {"null section", [&] { return tarvo_get_int(s, nullptr, "k", 0, &value); },
         "section is NULL"},
        {"null key", [&] { return tarvo_set_int(s, "S", nullptr, 1); }, "key is NULL"},
        {"null value", [&] { return tarvo_set_text(s, "S", "k", nullptr); }, "value is NULL"},
        {"null destination", [&] { return tarvo_get_int(s, "S", "k", 0, nullptr); },
         "value pointer is NULL"},
        {"cut sequence", [&] { return tarvo_set_text(s, "S", "k", "\xC3("); },
         "value is not valid UTF-8"},
        {"overlong form", [&] { return tarvo_set_text(s, "S\xC0\xAF", "k", "v"); },
         "section is not valid UTF-8"},
        {"encoded surrogate", [&] { return tarvo_set_text(s, "S", "\xED\xA0\x80", "v"); },
         "key is not valid UTF-8"},
        {"beyond U+10FFFF", [&] { return tarvo_set_text(s, "S", "k", "\xF4\x90\x80\x80"); },
         "not valid UTF-8"},
        {"buffer without storage",
         [&] { return tarvo_get_text(s, "S", "k", nullptr, nullptr, 8, nullptr); },
         "buffer is NULL"},
        {"list without storage",
         [&] { return tarvo_get_int_list(s, "S", "k", nullptr, 4, &count); }, "values are NULL"},
        {"list without count", [&] { return tarvo_get_int_list(s, "S", "k", nullptr, 0, nullptr); },
         "count pointer is NULL"},
        {"values to write without storage",
         [&] { return tarvo_set_uint_list(s, "S", "k", nullptr, 2); }, "values are NULL"},
        {"empty path",
         [&] {
             tarvo_settings* other = nullptr;
             return tarvo_open("", &other);
         },
         "path is empty"},
        {"names of a null handle",
         [&] { return tarvo_sections(nullptr, buffer, sizeof(buffer), nullptr, nullptr); },
         "handle is NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.call(), TARVO_INVALID_ARGUMENT);
        EXPECT_NE(std::strstr(tarvo_last_error(), row.message), nullptr) << tarvo_last_error();
    }
    EXPECT_STREQ(buffer, ""); // out-parameters get their empty values first
    EXPECT_FALSE(ini.Exists());
    tarvo_settings* opened = s;
    EXPECT_EQ(tarvo_open(nullptr, &opened), TARVO_INVALID_ARGUMENT);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(tarvo_close(nullptr), TARVO_OK);
}

// ---- Buffers ---------------------------------------------------------------------------------

TEST_F(CInterfaceTest, BuffersThatFitExactlyAndOneShort) {
    // Two, three and four UTF-8 bytes; one or two UTF-16 units.
    const char* value = "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    ASSERT_EQ(tarvo_set_text(settings.get(), "S", "k", value), TARVO_OK);
    const std::wstring wide = Widen(value);

    std::size_t needed = 0;
    EXPECT_EQ(tarvo_get_text(settings.get(), "S", "k", nullptr, nullptr, 0, &needed),
              TARVO_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 10u);
    for (const std::size_t size : {std::size_t{10}, std::size_t{9}}) {
        std::vector<char> buffer(size + 1, '#');
        const tarvo_status status =
            tarvo_get_text(settings.get(), "S", "k", nullptr, buffer.data(), size, &needed);
        EXPECT_EQ(needed, 10u);
        EXPECT_EQ(buffer[size], '#'); // nothing beyond the size
        if (size == 10) {
            EXPECT_EQ(status, TARVO_OK);
            EXPECT_STREQ(buffer.data(), value);
        } else {
            EXPECT_EQ(status, TARVO_BUFFER_TOO_SMALL);
            EXPECT_EQ(buffer[0], '\0'); // the empty text, never a cut one
            EXPECT_NE(std::strstr(tarvo_last_error(), "needs 10"), nullptr) << tarvo_last_error();
        }
    }
    const std::size_t units = wide.size() + 1;
    for (const std::size_t size : {units, units - 1}) {
        std::vector<wchar_t> buffer(size + 1, L'#');
        const tarvo_status status =
            tarvo_get_text_w(settings.get(), L"S", L"k", nullptr, buffer.data(), size, &needed);
        EXPECT_EQ(needed, units);
        EXPECT_EQ(buffer[size], L'#');
        EXPECT_EQ(status, size == units ? TARVO_OK : TARVO_BUFFER_TOO_SMALL);
        EXPECT_EQ(std::wstring(buffer.data()), size == units ? wide : L"");
    }

    // A name list: "S\0T\0\0" is 5 bytes.
    ASSERT_EQ(tarvo_set_int(settings.get(), "T", "k", 1), TARVO_OK);
    for (const std::size_t size : {std::size_t{5}, std::size_t{4}}) {
        std::vector<char> buffer(size + 1, '#');
        std::size_t count = 9;
        const tarvo_status status =
            tarvo_sections(settings.get(), buffer.data(), size, &needed, &count);
        EXPECT_EQ(needed, 5u);
        EXPECT_EQ(buffer[size], '#');
        EXPECT_EQ(status, size == 5 ? TARVO_OK : TARVO_BUFFER_TOO_SMALL);
        EXPECT_EQ(count, size == 5 ? 2u : 0u);
        if (size == 5) {
            EXPECT_EQ(std::memcmp(buffer.data(), "S\0T\0\0", 5), 0);
        }
    }

    // A list: all or nothing.
    const std::int32_t three[] = {4, 5, 6};
    ASSERT_EQ(tarvo_set_int_list(settings.get(), "S", "list", three, 3), TARVO_OK);
    std::int32_t values[3] = {-1, -1, -1};
    std::size_t count = 0;
    EXPECT_EQ(tarvo_get_int_list(settings.get(), "S", "list", values, 2, &count),
              TARVO_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(tarvo_get_int_list(settings.get(), "S", "list", values, 3, &count), TARVO_OK);
    EXPECT_EQ(values[2], 6);

    // The path, by the same rule.
    EXPECT_EQ(tarvo_path(settings.get(), nullptr, 0, &needed), TARVO_BUFFER_TOO_SMALL);
    std::vector<char> path(needed);
    EXPECT_EQ(tarvo_path(settings.get(), path.data(), path.size(), &needed), TARVO_OK);
    EXPECT_EQ(Widen(path.data()), ini.path());
}

// ---- Sections and keys -----------------------------------------------------------------------

TEST_F(CInterfaceTest, NamesComeInFileOrderEachOnce) {
    ini.Set("[A]\nx=1\n[b]\ny=1\nY=2\nz=3\n[a]\nw=1\n[]\ne=1\n[Empty]\n");
    std::vector<char> buffer(256);
    std::size_t count = 0;
    ASSERT_EQ(tarvo_sections(settings.get(), buffer.data(), buffer.size(), nullptr, &count),
              TARVO_OK);
    // The engine lists no empty names (the section "[]" reads, but is left out).
    EXPECT_EQ(NamesOf(buffer.data(), count), (std::vector<std::string>{"A", "b", "Empty"}));
    ASSERT_EQ(tarvo_keys(settings.get(), " B ", buffer.data(), buffer.size(), nullptr, &count),
              TARVO_OK);
    EXPECT_EQ(NamesOf(buffer.data(), count), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(tarvo_keys(settings.get(), "Empty", buffer.data(), buffer.size(), nullptr, &count),
              TARVO_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tarvo_keys(settings.get(), "C", buffer.data(), buffer.size(), nullptr, &count),
              TARVO_ABSENT);
    EXPECT_NE(std::strstr(tarvo_last_error(), "no section [C]"), nullptr) << tarvo_last_error();

    std::vector<wchar_t> wide(256);
    ASSERT_EQ(tarvo_sections_w(settings.get(), wide.data(), wide.size(), nullptr, &count),
              TARVO_OK);
    EXPECT_EQ(NamesOf(wide.data(), count), (std::vector<std::wstring>{L"A", L"b", L"Empty"}));

    EXPECT_EQ(tarvo_exists(settings.get(), "a", nullptr), TARVO_OK);
    EXPECT_EQ(tarvo_exists(settings.get(), " EMPTY ", nullptr), TARVO_OK);
    EXPECT_EQ(tarvo_exists(settings.get(), "Em", nullptr), TARVO_ABSENT);
    EXPECT_EQ(tarvo_exists_w(settings.get(), L"B", L"Z"), TARVO_OK);
    EXPECT_EQ(tarvo_exists(settings.get(), "b", "x"), TARVO_ABSENT);

    // Another writer's new section is seen at the next call.
    ASSERT_EQ(Put(ini.path(), L"Later", L"k", L"v"), 1);
    EXPECT_EQ(tarvo_exists(settings.get(), "later", nullptr), TARVO_OK);

    IniFile missing(L"missing.ini");
    SettingsHandle none = OpenSettings(missing.path());
    EXPECT_EQ(tarvo_sections(none.get(), buffer.data(), buffer.size(), nullptr, &count), TARVO_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(CInterfaceTest, DeletesSayWhetherAnythingWasThere) {
    ini.Set("; kept\n[S]\nk=1\nj=2\n[T]\nt=1\n");
    EXPECT_EQ(tarvo_delete_key(settings.get(), "s", "K"), TARVO_OK);
    EXPECT_EQ(tarvo_exists(settings.get(), "S", "k"), TARVO_ABSENT);
    const std::string afterKey = ini.Bytes();
    EXPECT_EQ(afterKey, "; kept\n[S]\nj=2\n[T]\nt=1\n");
    EXPECT_EQ(tarvo_delete_key(settings.get(), "S", "k"), TARVO_ABSENT);
    EXPECT_EQ(tarvo_delete_key_w(settings.get(), L"X", L"k"), TARVO_ABSENT);
    EXPECT_EQ(ini.Bytes(), afterKey);

    EXPECT_EQ(tarvo_delete_section(settings.get(), "T"), TARVO_OK);
    EXPECT_EQ(tarvo_exists(settings.get(), "T", nullptr), TARVO_ABSENT);
    EXPECT_EQ(tarvo_delete_section_w(settings.get(), L"T"), TARVO_ABSENT);
    EXPECT_NE(std::strstr(tarvo_last_error(), "no section [T]"), nullptr) << tarvo_last_error();
    EXPECT_EQ(ini.Bytes(), "; kept\n[S]\nj=2\n");

    IniFile missing(L"missing.ini");
    SettingsHandle none = OpenSettings(missing.path());
    EXPECT_EQ(tarvo_delete_section(none.get(), "S"), TARVO_ABSENT);
    EXPECT_FALSE(missing.Exists());
}

// ---- Files that cannot be written ------------------------------------------------------------

TEST_F(CInterfaceTest, AWriteThatFailsIsAnInputOutputError) {
    const std::wstring path =
        ini.dir().file(L"no-such-folder") + (kWindows ? L"\\a.ini" : L"/a.ini");
    SettingsHandle nowhere = OpenSettings(path);
    EXPECT_EQ(tarvo_set_int(nowhere.get(), "S", "k", 1), TARVO_IO_ERROR);
    EXPECT_NE(std::strstr(tarvo_last_error(), "cannot write"), nullptr) << tarvo_last_error();
    std::int32_t value = 0;
    EXPECT_EQ(tarvo_get_int(nowhere.get(), "S", "k", 3, &value), TARVO_ABSENT);
    EXPECT_EQ(value, 3);
}

// ---- Text ------------------------------------------------------------------------------------

TEST_F(CInterfaceTest, TextCrossesBetweenUtf8AndWideForms) {
    const std::string section = "\xC3\x9Cn\xC3\xAF";            // Ünï
    const std::string key = "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"; // ключ
    const std::string value = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x9C\x93 \xF0\x9D\x84\x9E"; // Grüße ✓ 𝄞
    ASSERT_EQ(tarvo_set_text(settings.get(), section.c_str(), key.c_str(), value.c_str()),
              TARVO_OK);
    std::vector<wchar_t> wide(64);
    ASSERT_EQ(tarvo_get_text_w(settings.get(), Widen(section).c_str(), Widen(key).c_str(), nullptr,
                               wide.data(), wide.size(), nullptr),
              TARVO_OK);
    EXPECT_EQ(std::wstring(wide.data()), Widen(value));

    ASSERT_EQ(tarvo_set_text_w(settings.get(), L"W", L"\x00E9t\x00E9", L"\x6F22\x5B57"), TARVO_OK);
    EXPECT_EQ(ReadText(settings.get(), "w", "\xC3\x89T\xC3\x89").text, "\xE6\xBC\xA2\xE5\xAD\x97");

    // A UTF-16 file may hold a lone surrogate, which UTF-8 cannot: it comes out as U+FFFD.
    ini.Set(std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0a\0\x00\xD8\n\0", 20));
    const TextRead lone = ReadText(settings.get(), "S", "k");
    EXPECT_EQ(lone.status, TARVO_OK);
    EXPECT_EQ(lone.text, "a\xEF\xBF\xBD");
}

// ---- Failures inside the library -------------------------------------------------------------

TEST_F(CInterfaceTest, ExhaustedMemoryIsAStatusAndTheHandleStaysUsable) {
    ASSERT_EQ(tarvo_set_text(settings.get(), "S", "k", "value"), TARVO_OK);
    // The platform heap's out-of-memory hook throws; the interface lets nothing out.
    namespace memory = TarvoSDK::Util::MemoryTesting;
    memory::Reset();
    memory::FailAllocations(0, 1000);
    char buffer[16] = "xx";
    const tarvo_status read =
        tarvo_get_text(settings.get(), "S", "k", nullptr, buffer, sizeof(buffer), nullptr);
    const std::string message = tarvo_last_error();
    memory::Reset();
    EXPECT_EQ(read, TARVO_OUT_OF_MEMORY);
    EXPECT_EQ(message, "out of memory");
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ReadText(settings.get(), "S", "k").text, "value");
}

TEST(CInterface, VersionAndStatusNames) {
    EXPECT_EQ(tarvo_api_version(), TARVO_API_VERSION);
    IniFile ini;
    SettingsHandle settings = OpenSettings(ini.path());
    std::int32_t value = 0;
    ASSERT_EQ(tarvo_get_int(settings.get(), "S", "k", 0, &value), TARVO_ABSENT);
    const std::string message = tarvo_last_error();
    const std::pair<tarvo_status, const char*> names[] = {
        {TARVO_OK, "ok"},
        {TARVO_ABSENT, "absent"},
        {TARVO_INVALID_ARGUMENT, "invalid argument"},
        {TARVO_REFUSED, "refused input"},
        {TARVO_WRONG_TYPE, "wrong type"},
        {TARVO_BUFFER_TOO_SMALL, "buffer too small"},
        {TARVO_IO_ERROR, "input/output error"},
        {TARVO_OUT_OF_MEMORY, "out of memory"},
        {TARVO_INTERNAL_ERROR, "internal error"},
        {-1, "unknown status"},
        {9, "unknown status"},
    };
    for (const auto& [status, name] : names)
        EXPECT_STREQ(tarvo_status_text(status), name);
    EXPECT_EQ(tarvo_last_error(), message); // these calls leave the last error alone
}

// ---- The process-wide manager's file ---------------------------------------------------------

TEST(CInterface, DefaultHandleUsesTheManagersFileButNotItsSection) {
    // The sandbox is set before this process's first getCfgMgr(), which the handle makes.
    ProfileSandbox sandbox;
    tarvo_settings* raw = nullptr;
    ASSERT_EQ(tarvo_open_default(&raw), TARVO_OK) << tarvo_last_error();
    const SettingsHandle settings(raw);
    ConfigManager& manager = getCfgMgr();
    manager.setSection(L"Host");
    std::vector<wchar_t> path(1024);
    ASSERT_EQ(tarvo_path_w(settings.get(), path.data(), path.size(), nullptr), TARVO_OK);
    EXPECT_EQ(std::wstring(path.data()), std::wstring(manager.getIniFile()));

    ASSERT_EQ(tarvo_set_int(settings.get(), "Viewport", "Width", 640), TARVO_OK);
    EXPECT_STREQ(manager.getSectionName(), L"Host");
    manager.setSection(L"Viewport");
    int width = 0;
    EXPECT_NE(manager.getInt(L"Width", &width), 0);
    EXPECT_EQ(width, 640);
}

} // namespace
} // namespace tarvo_test
