// The text rules of paths, for both styles on every platform.
#include <gtest/gtest.h>

#include "rules/PathRules.h"

namespace {

using namespace TarvoSDK::Util::pathrules;

// The style is passed to each rule explicitly, so the Windows cases also run on POSIX and the
// other way round.
constexpr Style W = Style::Windows;
constexpr Style P = Style::Posix;

struct TextCase {
    Style style;
    const wchar_t* input;
    const wchar_t* expected;
};

struct PairCase {
    Style style;
    const wchar_t* a;
    const wchar_t* b;
    bool expected;
};

std::string show(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p)
        out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return out;
}

TEST(PathRules, RootLength) {
    // The root includes the separator behind it if there is one: "C:" has 2 characters and "C:\"
    // has 3, and a share of 14 becomes 15 once a folder follows. On POSIX every leading slash
    // counts, while a drive or a backslash is no root at all.
    const struct {
        Style style;
        const wchar_t* text;
        std::size_t root;
    } cases[] = {
        {W, L"", 0},
        {W, L"dir\\file", 0},
        {W, L"\\dir", 1},
        {W, L"/dir", 1},
        {W, L"C:", 2},
        {W, L"C:dir", 2},
        {W, L"C:\\dir", 3},
        {W, L"c:/dir", 3},
        {W, L"\\\\server\\share", 14},
        {W, L"\\\\server\\share\\dir", 15},
        {W, L"//server/share/dir", 15},
        {W, L"\\\\server", 8},
        {P, L"", 0},
        {P, L"dir/file", 0},
        {P, L"/", 1},
        {P, L"//dir", 2},
        {P, L"C:\\dir", 0},
        {P, L"\\dir", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootLength(c.text, c.style), c.root) << show(c.text);
}

// A name without any folder, which the profile functions look for in the Windows folder.
TEST(PathRules, BareName) {
    // Any separator or drive rules a name out on Windows, but ".." has neither and so counts as
    // bare. On POSIX the backslash and the colon are ordinary characters of a name, which makes
    // "C:x.ini" bare there.
    const struct {
        Style style;
        const wchar_t* text;
        bool bare;
    } cases[] = {
        {W, L"winetest.ini", true}, {W, L" a b.ini", true},
        {W, L"..", true},           {W, L"", false},
        {W, L".\\x.ini", false},    {W, L"./x.ini", false},
        {W, L"sub\\x.ini", false},  {W, L"C:x.ini", false},
        {W, L"\\x.ini", false},     {W, L"C:\\x.ini", false},
        {P, L"x.ini", true},        {P, L"a\\b.ini", true},
        {P, L"C:x.ini", true},      {P, L"./x.ini", false},
        {P, L"/x.ini", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBareName(c.text, c.style), c.bare) << show(c.text);
}

TEST(PathRules, RemoveLeaf) {
    // The root is never removed, so "C:\dir" gives "C:\" and a second call changes nothing.
    // Separators behind the leaf go with it, as do those before it unless they belong to the root:
    // "dir//sub//" gives "dir".
    const TextCase cases[] = {
        {W, L"", L""},
        {W, L"file.ini", L""},
        {W, L"C:\\dir\\file.ini", L"C:\\dir"},
        {W, L"C:\\dir\\sub\\\\", L"C:\\dir"},
        {W, L"C:\\dir", L"C:\\"},
        {W, L"C:\\", L"C:\\"},
        {W, L"C:dir", L"C:"},
        {W, L"C:", L"C:"},
        {W, L"C:/dir/file", L"C:/dir"},
        {W, L"\\dir", L"\\"},
        {W, L"\\\\server\\share\\dir", L"\\\\server\\share\\"},
        {W, L"\\\\server\\share", L"\\\\server\\share"},
        {W, L"a\\b/c", L"a\\b"},
        {P, L"", L""},
        {P, L"file", L""},
        {P, L"/", L"/"},
        {P, L"/dir", L"/"},
        {P, L"/dir/file", L"/dir"},
        {P, L"dir//sub//", L"dir"},
        {P, L"dir\\file", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveLeaf(c.input, c.style), c.expected) << show(c.input);
}

TEST(PathRules, Append) {
    // Exactly one separator ends up at the joint, however many the two sides bring: "/dir//" and
    // "//file" give "/dir/file". A leading separator on the right does not make it start again
    // from the root. If either side is empty, the other is returned without an added separator.
    const struct {
        Style style;
        const wchar_t* left;
        const wchar_t* right;
        const wchar_t* expected;
    } cases[] = {
        {W, L"C:\\dir", L"file.ini", L"C:\\dir\\file.ini"},
        {W, L"C:\\dir\\", L"file.ini", L"C:\\dir\\file.ini"},
        {W, L"C:\\dir/", L"\\sub\\file", L"C:\\dir\\sub\\file"},
        {W, L"C:\\", L"file", L"C:\\file"},
        {W, L"", L"file", L"file"},
        {W, L"C:\\dir", L"", L"C:\\dir"},
        {W, L"", L"", L""},
        {P, L"/dir", L"file", L"/dir/file"},
        {P, L"/dir//", L"//file", L"/dir/file"},
        {P, L"/", L"file", L"/file"},
        {P, L"dir", L"sub/", L"dir/sub/"},
        {P, L"dir", L"a\\b", L"dir/a\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Append(c.left, c.right, c.style), c.expected)
            << show(c.left) << " + " << show(c.right);
}

TEST(PathRules, Normalize) {
    // A ".." removes the name before it. At an absolute root it is dropped, so "C:\..\..\x" gives
    // "C:\x"; where no root stops it, as in "C:..\x", it has to stay. A path that cancels out
    // becomes ".", but an empty text stays empty. On POSIX "a\b" is one name, so a single ".."
    // removes all of it.
    const TextCase cases[] = {
        {W, L"", L""},
        {W, L".", L"."},
        {W, L"a\\..", L"."},
        {W, L"C:/Dir//Sub/./file.ini", L"C:\\Dir\\Sub\\file.ini"},
        {W, L"C:\\dir\\sub\\..\\file", L"C:\\dir\\file"},
        {W, L"C:\\dir\\", L"C:\\dir"},
        {W, L"C:\\", L"C:\\"},
        {W, L"C:/", L"C:\\"},
        {W, L"C:\\..\\..\\x", L"C:\\x"},
        {W, L"C:..\\x", L"C:..\\x"},
        {W, L"C:dir\\.\\x", L"C:dir\\x"},
        {W, L"..\\..\\a\\b\\..", L"..\\..\\a"},
        {W, L"\\\\server\\share\\dir\\..\\..", L"\\\\server\\share"},
        {W, L"//server/share/x/", L"\\\\server\\share\\x"},
        {W, L"\\\\?\\C:\\dir\\file", L"C:\\dir\\file"},
        {W, L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share\\x"},
        {W, L"\\dir\\..\\x", L"\\x"},
        {P, L"", L""},
        {P, L"/", L"/"},
        {P, L"///", L"/"},
        {P, L"/a/./b//c/", L"/a/b/c"},
        {P, L"/a/b/../../..", L"/"},
        {P, L"a/../../b", L"../b"},
        {P, L"./", L"."},
        {P, L"a\\b/..", L"."},
        {P, L"/A/B", L"/A/B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Normalize(c.input, c.style), c.expected) << show(c.input);
}

TEST(PathRules, TextEquivalence) {
    // Both paths are compared in normalized form, and on Windows without regard to case, also
    // beyond ASCII. "C:x" depends on the drive's current folder and so differs from "C:\x". An
    // empty path is equivalent to nothing, not even to another empty one.
    const PairCase cases[] = {
        {W, L"C:\\Tarvo\\Tarvo.ini", L"c:/TARVO/tarvo.INI", true},
        {W, L"C:\\Tarvo\\", L"C:\\Tarvo", true},
        {W, L"C:\\Tarvo\\.\\sub\\..\\x.ini", L"C:\\Tarvo\\x.ini", true},
        {W, L"C:\\Tarvo\\x.ini", L"D:\\Tarvo\\x.ini", false},
        {W, L"C:\\Tarvo\\x.ini", L"C:\\Tarvo\\y.ini", false},
        {W, L"C:x", L"C:\\x", false},
        {W, L"\\\\?\\C:\\a", L"C:\\A", true},
        {W, L"C:\\\u00C4rger", L"C:\\\u00E4RGER", true},
        {W, L"C:\\\u0416", L"c:\\\u0436", true},
        {W, L"", L"", false},
        {W, L"", L"C:\\", false},
        {P, L"/etc/tarvo.ini", L"/etc//./tarvo.ini", true},
        {P, L"/etc/tarvo/", L"/etc/tarvo", true},
        {P, L"/etc/Tarvo.ini", L"/etc/tarvo.ini", false},
        {P, L"/a/b/../c", L"/a/c", true},
        {P, L"a/b", L"/a/b", false},
        {P, L"", L"", false},
        {P, L"/a\\b", L"/a/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEquivalent(c.a, c.b, c.style), c.expected) << show(c.a) << " ~ " << show(c.b);
        // The comparison key agrees with the comparison (empty texts have no key to share).
        if (*c.a && *c.b) {
            // Code that looks paths up by key relies on this: two keys are equal exactly when the
            // paths are equivalent. Empty texts are left out because equal inputs give equal keys,
            // whereas the comparison calls them different.
            EXPECT_EQ(ComparisonKey(c.a, c.style) == ComparisonKey(c.b, c.style), c.expected)
                << show(c.a) << " ~ " << show(c.b);
        }
    }
}

TEST(PathRules, CaseFoldingOnlyWhereTheStyleIgnoresCase) {
    const struct {
        wchar_t lower;
        wchar_t upper;
    } pairs[] = {{L'a', L'A'},           {L'z', L'Z'},           {L'\u00E0', L'\u00C0'},
                 {L'\u00FE', L'\u00DE'}, {L'\u00FF', L'\u0178'}, {L'\u0101', L'\u0100'},
                 {L'\u013A', L'\u0139'}, {L'\u017E', L'\u017D'}, {L'\u03B1', L'\u0391'},
                 {L'\u03C2', L'\u03A3'}, {L'\u0430', L'\u0410'}, {L'\u0451', L'\u0401'}};
    for (const auto& p : pairs) {
        EXPECT_EQ(FoldCase(p.lower, W), p.upper) << static_cast<unsigned>(p.lower);
        // A capital is its own folded form, so folding twice changes nothing.
        EXPECT_EQ(FoldCase(p.upper, W), p.upper) << static_cast<unsigned>(p.upper);
        EXPECT_EQ(FoldCase(p.lower, P), p.lower);
    }
    // Characters without a simple pair, and the letters between the cases, stay.
    for (wchar_t c : {L'\u00F7', L'\u00D7', L'\u00DF', L'\u0130', L'1', L'_', L'\u4E2D'})
        EXPECT_EQ(FoldCase(c, W), c) << static_cast<unsigned>(c);
}

TEST(PathRules, StartsWithPath) {
    // The prefix is matched under the rules of the style, so case and the kind of separator do not
    // matter on Windows.
    EXPECT_TRUE(StartsWithPath(L"C:\\Tarvo\\Plugins", L"c:/tarvo", W));
    EXPECT_TRUE(StartsWithPath(L"C:\\Tarvo", L"C:\\Tarvo", W));
    // A path that is shorter than the prefix does not match, even though all of its characters
    // agree.
    EXPECT_FALSE(StartsWithPath(L"C:\\Tar", L"C:\\Tarvo", W));
    EXPECT_TRUE(StartsWithPath(L"/opt/tarvo/x", L"/opt/tarvo", P));
    EXPECT_FALSE(StartsWithPath(L"/opt/Tarvo/x", L"/opt/tarvo", P));
    // The backslashes are part of a name on POSIX, so this text is relative and lies below no
    // root.
    EXPECT_FALSE(StartsWithPath(L"\\opt\\tarvo", L"/opt", P));
    // An empty prefix matches, so a caller that wants "no folder given" to mean no match has to
    // test for that first.
    EXPECT_TRUE(StartsWithPath(L"anything", L"", P));
}

} // namespace
