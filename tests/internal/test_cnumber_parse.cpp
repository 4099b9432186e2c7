// The locale-free reader of doubles against the rules of wcstod under "C".
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>

#include "rules/CNumberParse.h"
#include "tests/support/TestSupport.h"

namespace {

using TarvoSDK::text::ParseDoubleC;

// Checks ParseDoubleC through one table of texts, first against the values and lengths written
// beside them, then against the runtime's own wcstod where that can serve as a judge. Both passes
// compare values with expectSame and also check where reading stopped. Null text has a test of its
// own, and a further list of texts near rounding and range limits has only the runtime as its
// reference.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const wchar_t* text;
    double value;
    // Counted from the start of the text, so leading white space is included: six such characters
    // and 42 give 8.
    int consumed; // characters that form the number; 0 when there is none
};

// Some rows end inside something that looked longer: 1e+ falls back to 1 with one character used,
// and 0x reads as the zero before the x. A zero mantissa stays 0 however large its exponent, while
// 1 with a huge exponent overflows to infinity.
const Case kCases[] = {
    {L"", 0.0, 0},
    {L"   ", 0.0, 0},
    {L"abc", 0.0, 0},
    {L"+", 0.0, 0},
    {L"-.", 0.0, 0},
    {L".", 0.0, 0},
    {L"- 1", 0.0, 0},
    {L"1", 1.0, 1},
    {L"-1", -1.0, 2},
    {L"+1.5", 1.5, 4},
    {L" \t\n\v\f\r42xyz", 42.0, 8},
    {L".5", 0.5, 2},
    {L"5.", 5.0, 2},
    {L"0", 0.0, 1},
    {L"-0", -0.0, 2},
    {L"00012.50", 12.5, 8},
    {L"0.1", 0.1, 3},
    {L"1,5", 1.0, 1},
    {L"1e10", 1e10, 4},
    {L"1E+10", 1e10, 5},
    {L"2.5e-3", 2.5e-3, 6},
    {L"1e", 1.0, 1},
    {L"1e+", 1.0, 1},
    {L"1ex", 1.0, 1},
    {L"123456789012345678901234567890", 123456789012345678901234567890.0, 30},
    {L"1.7976931348623157e308", 1.7976931348623157e308, 22},
    {L"1e400", kInf, 5},
    {L"-1e400", -kInf, 6},
    {L"1e-400", 0.0, 6},
    {L"4.9e-324", 4.9e-324, 8},
    {L"2.2250738585072014e-308", 2.2250738585072014e-308, 23},
    {L"1e99999999999999999999", kInf, 22},
    {L"0.000e99999999999", 0.0, 17},
    {L"0x1p4", 16.0, 5},
    {L"0X1.8P1", 3.0, 7},
    {L"-0x10", -16.0, 5},
    {L"0x.8", 0.5, 4},
    {L"0x1p", 1.0, 3},
    {L"0x1p-", 1.0, 3},
    {L"0x", 0.0, 1},
    {L"0xg", 0.0, 1},
    {L"0x.", 0.0, 1},
    {L"0x1.fffffffffffffp1023", 1.7976931348623157e308, 22},
    {L"0x1p-1074", 4.9406564584124654e-324, 9},
    {L"0x1p2000", kInf, 8},
    {L"inf", kInf, 3},
    {L"-INF", -kInf, 4},
    {L"infinity", kInf, 8},
    {L"InFiNiTyX", kInf, 8},
    {L"infin", kInf, 3},
    {L"nan", kNaN, 3},
    {L"-NaN", -kNaN, 4},
    {L"nan(123abc_)", kNaN, 12},
    {L"nan(", kNaN, 3},
    {L"nan(1 2)", kNaN, 3},
    {L"\u0661", 0.0, 0},  // a digit of another script is no digit
    {L"\u00A01", 0.0, 0}, // nor is a no-break space white space
};

std::string describe(const wchar_t* text) {
    return tarvo_test::Narrow(text);
}

// NaN equals nothing, itself included, so it is tested by kind and its sign is ignored. Zeros
// compare equal whatever their sign, so signbit is what tells -0 from 0.
void expectSame(double actual, double expected, const wchar_t* text) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << describe(text);
    } else {
        EXPECT_EQ(actual, expected) << describe(text);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << describe(text);
    }
}

TEST(CNumberParse, Table) {
    for (const Case& c : kCases) {
        const wchar_t* end = nullptr;
        const double value = ParseDoubleC(c.text, &end);
        expectSame(value, c.value, c.text);
        // For a row with no number this demands that end is the start of the text, not the place
        // after skipped white space.
        EXPECT_EQ(end - c.text, c.consumed) << describe(c.text);
        // Without an end pointer the value is the same.
        expectSame(ParseDoubleC(c.text, nullptr), c.value, c.text);
    }
}

TEST(CNumberParse, NullText) {
    // Starts non-null, so that the null expected below proves that the parser wrote it.
    const wchar_t* end = L"sentinel";
    EXPECT_EQ(ParseDoubleC(nullptr, &end), 0.0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(ParseDoubleC(nullptr, nullptr), 0.0);
}

TEST(CNumberParse, AgreesWithTheRuntimeUnderC) {
    if (tarvo_test::kWindows)
        GTEST_SKIP() << "the Windows runtime's wcstod reads neither hexadecimal nor infinities";
    // The process runs in the "C" locale: nothing here calls setlocale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    for (const Case& c : kCases) {
        wchar_t* runtimeEnd = nullptr;
        const double runtime = std::wcstod(c.text, &runtimeEnd);
        const wchar_t* end = nullptr;
        const double ours = ParseDoubleC(c.text, &end);
        expectSame(ours, runtime, c.text);
        EXPECT_EQ(end, runtimeEnd) << describe(c.text);
    }
    // Boundaries of rounding and of the range, as the runtime decides them.
    for (const wchar_t* text :
         {L"1.7976931348623158e308", L"1.7976931348623159e308", L"2.4703282292062327e-324",
          L"2.4703282292062328e-324", L"9007199254740993", L"0.30000000000000004441",
          L"0x1.00000000000008p0", L"0x1.000000000000080000001p0", L"1e-320", L"0x1p-1075",
          L"0x1.8p-1074"}) {
        // 9007199254740993 is 2^53 + 1, exactly between two doubles, and 0x1p-1075 is half the
        // smallest positive one, so a slip in breaking ties shows here.
        wchar_t* runtimeEnd = nullptr;
        const double runtime = std::wcstod(text, &runtimeEnd);
        const wchar_t* end = nullptr;
        expectSame(ParseDoubleC(text, &end), runtime, text);
        EXPECT_EQ(end, runtimeEnd) << describe(text);
    }
}

} // namespace
