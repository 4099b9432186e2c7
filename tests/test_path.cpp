// TarvoSDK::Util::Path: editing, and equivalence of spellings of real locations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tarvoutil/Path.h"
#include "tarvoutil/WStr.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo_test::kWindows;
using tarvo_test::TempDir;
using TarvoSDK::Util::Path;
namespace fs = std::filesystem;

// Whole strings are compared below, so expected texts must carry the separator of the platform the
// test runs on.
const wchar_t kSep = kWindows ? L'\\' : L'/';

// Changes only forward slashes, so L"/base/dir" gets backslashes on Windows and comes back
// unchanged elsewhere. Tests can then write each path once.
std::wstring native(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        if (c == L'/')
            c = kSep;
    }
    return out;
}

// Asks the question in both directions, because equivalence must not depend on which path is the
// receiver. A disagreement fails the running test here with both spellings; the caller then checks
// only the forward answer.
bool equivalent(const std::wstring& a, const std::wstring& b) {
    const bool forward = Path(a.c_str()).ResolvesEquivalent(Path(b.c_str()));
    const bool backward = Path(b.c_str()).ResolvesEquivalent(Path(a.c_str()));
    EXPECT_EQ(forward, backward) << tarvo_test::Narrow(a) << " / " << tarvo_test::Narrow(b);
    return forward;
}

TEST(Path, NullAndEmptyTexts) {
    const Path fromNull(static_cast<const wchar_t*>(nullptr));
    const Path fromEmpty(L"");
    // Braces are needed: with parentheses this line would declare a function instead of a Path.
    const Path fromEmptyWStr{WStr()};
    const Path byDefault;
    for (const Path* p : {&fromNull, &fromEmpty, &fromEmptyWStr, &byDefault}) {
        EXPECT_TRUE(p->IsEmpty());
        // Fatal on purpose, since the next check reads through the pointer.
        ASSERT_NE(p->GetCStr(), nullptr);
        EXPECT_EQ(p->GetCStr()[0], L'\0');
        EXPECT_FALSE(p->ResolvesEquivalent(*p)); // an empty path names nothing
        EXPECT_FALSE(p->ResolvesEquivalent(Path(L".")));
        EXPECT_FALSE(Path(L".").ResolvesEquivalent(*p));
    }
    Path p;
    EXPECT_TRUE(p.RemoveLeaf().IsEmpty());
    // Joining to an empty path adds no leading separator, and appending an empty path adds no
    // trailing one.
    EXPECT_STREQ(p.Append(Path(L"file.ini")).GetCStr(), L"file.ini");
    EXPECT_STREQ(p.Append(Path()).GetCStr(), L"file.ini");
}

TEST(Path, RemoveLeafAndAppendUseTheNativeSeparator) {
    Path p(native(L"/base/dir/file.ini").c_str());
    EXPECT_FALSE(p.IsEmpty());
    // RemoveLeaf and Append change p itself, so each check starts from the path the previous one
    // left: /base/dir, /base/dir/Plugin.ini, then two removals give /base, and then the root.
    EXPECT_EQ(std::wstring(p.RemoveLeaf().GetCStr()), native(L"/base/dir"));
    EXPECT_EQ(std::wstring(p.Append(Path(L"Plugin.ini")).GetCStr()),
              native(L"/base/dir/Plugin.ini"));
    EXPECT_EQ(std::wstring(p.RemoveLeaf().RemoveLeaf().GetCStr()), native(L"/base"));
    EXPECT_EQ(std::wstring(p.RemoveLeaf().GetCStr()), native(L"/"));
    EXPECT_EQ(std::wstring(p.RemoveLeaf().GetCStr()), native(L"/")); // a root stays
    Path single(L"file.ini");
    // A lone name has no parent part, so removing it leaves an empty path, not ".".
    EXPECT_TRUE(single.RemoveLeaf().IsEmpty());

    // Copies are independent.
    Path original(L"a");
    Path copy(original);
    copy.Append(Path(L"b"));
    EXPECT_STREQ(original.GetCStr(), L"a");
    original = copy;
    EXPECT_EQ(std::wstring(original.GetCStr()), native(L"a/b"));
    const WStr text(L"from a string");
    EXPECT_STREQ(Path(text).GetCStr(), L"from a string");
}

// Builds a small real tree for each test, since equivalence depends on which folders and files
// exist.
class PathEquivalence : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "settings" / "sub");
        fs::create_directories(dir_.path() / "other");
        // Both files have the same name and bytes, so only their location can tell them apart.
        tarvo_test::WriteBytes(dir_.path() / "settings" / "Tarvo.ini", "[a]\n");
        tarvo_test::WriteBytes(dir_.path() / "other" / "Tarvo.ini", "[a]\n");
    }
    // Gives an absolute spelling below the temporary folder. Dot segments and doubled separators
    // in the argument are kept, because they are what the tests vary.
    std::wstring at(const std::wstring& relative) const {
        return dir_.path().wstring() + kSep + native(relative);
    }
    TempDir dir_;
};

TEST_F(PathEquivalence, SpellingsOfOneFolderOrFile) {
    const std::wstring folder = at(L"settings");
    // The spellings that climb out with ".." pass through settings/sub and other, which SetUp
    // creates, so every step names a real folder.
    for (const std::wstring& spelling :
         {at(L"settings/"), at(L"settings//"), at(L"./settings"), at(L"settings/./"),
          at(L"settings/sub/.."), at(L"other/../settings"), at(L"settings/sub/../.")}) {
        EXPECT_TRUE(equivalent(folder, spelling)) << tarvo_test::Narrow(spelling);
    }
    const std::wstring file = at(L"settings/Tarvo.ini");
    EXPECT_TRUE(equivalent(file, at(L"settings/sub/../Tarvo.ini")));
    EXPECT_TRUE(equivalent(file, at(L"settings//Tarvo.ini")));
    EXPECT_TRUE(equivalent(file, file));
}

TEST_F(PathEquivalence, DifferentLocations) {
    EXPECT_FALSE(equivalent(at(L"settings"), at(L"other")));
    EXPECT_FALSE(equivalent(at(L"settings/Tarvo.ini"), at(L"other/Tarvo.ini")));
    EXPECT_FALSE(equivalent(at(L"settings"), at(L"settings/Tarvo.ini")));
    EXPECT_FALSE(equivalent(at(L"settings/sub"), at(L"settings")));
    // One existing, one missing.
    EXPECT_FALSE(equivalent(at(L"settings/Tarvo.ini"), at(L"settings/New.ini")));
}

TEST_F(PathEquivalence, MissingFilesBelowOneFolder) {
    // Files that do not exist yet are equivalent when their folders are.
    EXPECT_TRUE(equivalent(at(L"settings/New.ini"), at(L"settings/sub/../New.ini")));
    // Neither a nor b exists. The existing part, other/../settings, leads to settings, and the
    // remaining a/b/New.ini is the same on both sides.
    EXPECT_TRUE(equivalent(at(L"settings/a/b/New.ini"), at(L"other/../settings/a/b/New.ini")));
    EXPECT_FALSE(equivalent(at(L"settings/New.ini"), at(L"other/New.ini")));
    EXPECT_FALSE(equivalent(at(L"settings/a/New.ini"), at(L"settings/b/New.ini")));
}

TEST_F(PathEquivalence, CaseAndSeparatorsFollowThePlatform) {
    const std::wstring folder = at(L"settings");
    std::wstring upper = at(L"SETTINGS/TARVO.INI");
    // On Windows this mixes the temporary folder's backslashes with forward slashes.
    std::wstring slashes = dir_.path().wstring() + L"/settings/Tarvo.ini";
    if (kWindows) {
        EXPECT_TRUE(equivalent(at(L"settings/Tarvo.ini"), upper));
        EXPECT_TRUE(equivalent(at(L"settings/Tarvo.ini"), slashes));
        // No such file exists, so the missing name itself must be compared without regard to case.
        EXPECT_TRUE(equivalent(at(L"settings/NEW.ini"), at(L"Settings/new.INI")));
    } else {
        EXPECT_FALSE(equivalent(at(L"settings/Tarvo.ini"), upper));
        EXPECT_FALSE(equivalent(at(L"settings/New.ini"), at(L"settings/new.ini")));
        // A backslash is an ordinary character of a POSIX name.
        EXPECT_FALSE(equivalent(folder, dir_.path().wstring() + L"\\settings"));
    }
}

TEST_F(PathEquivalence, LinkedFolderIsTheSameLocation) {
    if (kWindows)
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    fs::create_directory_symlink(dir_.path() / "settings", dir_.path() / "link");
    EXPECT_TRUE(equivalent(at(L"link"), at(L"settings")));
    EXPECT_TRUE(equivalent(at(L"link/Tarvo.ini"), at(L"settings/Tarvo.ini")));
    // New.ini is missing, yet the link above it must still be followed to settings.
    EXPECT_TRUE(equivalent(at(L"link/New.ini"), at(L"settings/New.ini")));
    EXPECT_FALSE(equivalent(at(L"link/New.ini"), at(L"other/New.ini")));
}

TEST_F(PathEquivalence, RelativeAndAbsoluteSpellings) {
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the results are checked.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    const bool existing = equivalent(native(L"settings/Tarvo.ini"), at(L"settings/Tarvo.ini"));
    const bool missing = equivalent(native(L"settings/New.ini"), at(L"settings/New.ini"));
    const bool differ = equivalent(native(L"settings/New.ini"), at(L"other/New.ini"));
    fs::current_path(previous);
    EXPECT_TRUE(existing);
    EXPECT_TRUE(missing);
    EXPECT_FALSE(differ);
}

} // namespace
