// The OS layer: module and program paths, the command line, the environment, file queries,
// folders, the user's numeric conventions and per-thread slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/LastError.h"
#include "os/Locale.h"
#include "os/Platform.h"
#include "os/System.h"
#include "os/ThreadSlot.h"
#include "rules/Utf.h"
#include "tests/support/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

namespace os = TarvoSDK::os;
namespace fs = std::filesystem;
using tarvo_test::kWindows;
using tarvo_test::TempDir;

std::wstring unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return TarvoSDK::text::Utf8ToWide(bytes);
}

// Runs a probe program and decodes each line of its output through unhex. The hex form lets
// quotes, spaces, empty strings and characters beyond ASCII pass through a pipe that is split by
// lines. A bad exit code is recorded as a failure but does not stop the function, so callers check
// the number of lines before they index into them.
std::vector<std::wstring> probeLines(const fs::path& program,
                                     const std::vector<std::wstring>& args) {
    const auto result = tarvo_test::RunChild(program, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::wstring> lines;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        // Output written in text mode on Windows ends its lines in CR LF, and getline removes only
        // the LF. A line that is empty then still counts, because it stands for an empty string.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(unhex(line));
    }
    return lines;
}

// A folder whose path is far longer than the 260 characters of the classic buffers.
fs::path longFolder(const TempDir& dir) {
    // Adds six folders of 60 equal letters each, which with their separators makes 366 characters
    // on top of the temporary folder. The length is spread over several names because file systems
    // commonly limit a single name to 255.
    fs::path deep = dir.path();
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    return deep;
}

// Loads a copy of the probe module from the long folder and lets the copy report its own path. The
// module has to be copied, since the path under test is the one it was loaded from.
TEST(OsProcess, ModulePathIsWholeWhateverItsLength) {
    TempDir dir;
    const fs::path deep = longFolder(dir);
    const fs::path module = tarvo_test::SiblingModule("module_path_probe");
    fs::copy_file(module, deep / module.filename());
    if (kWindows) {
        // The libraries that the module needs lie beside it.
        for (const auto& entry : fs::directory_iterator(module.parent_path())) {
            // fs::copy_file throws when the target exists, so the check skips whatever is already
            // in the folder, such as the module copied above.
            if (entry.path().extension() == ".dll" && !fs::exists(deep / entry.path().filename()))
                fs::copy_file(entry.path(), deep / entry.path().filename());
        }
    }
    const fs::path copy = deep / module.filename();
    // Guards the test itself: with a shorter path the checks below could pass even if the path
    // were cut at a classic buffer's size. The 366 characters of the folders alone do not reach
    // 400; the temporary folder and the file name supply the rest.
    ASSERT_GT(copy.wstring().size(), 400u);

    // Declared after dir and so destroyed before it, which matters because Windows does not delete
    // the file of a library that is still loaded.
    const tarvo_test::SharedLibrary library(copy);
    ASSERT_TRUE(library.loaded());
    using Query = int (*)(wchar_t*, int);
    const auto query = reinterpret_cast<Query>(library.symbol("TarvoTestOwnModulePath"));
    ASSERT_NE(query, nullptr);
    // The first call passes no buffer and gets the length without the terminator. The second
    // passes that length plus one, as the string's storage has a place for the terminator behind
    // its last character.
    std::wstring reported(static_cast<std::size_t>(query(nullptr, 0)), L'\0');
    ASSERT_EQ(query(reported.data(), static_cast<int>(reported.size()) + 1),
              static_cast<int>(reported.size()));
    // The length catches a path that was cut or spelled in another form, while fs::equivalent asks
    // the file system whether both paths lead to the same file.
    EXPECT_EQ(reported.size(), copy.wstring().size());
    EXPECT_TRUE(fs::equivalent(fs::path(reported), copy));
}

// The counterpart of the module test for a whole program: the probe is copied into the long folder
// and started from there, so that it has to report a path beyond the classic buffers.
TEST(OsProcess, ProgramPathIsWholeWhateverItsLength) {
    if (kWindows)
        GTEST_SKIP() << "Windows starts no program from a path beyond MAX_PATH";
    TempDir dir;
    const fs::path deep = longFolder(dir);
    const fs::path probe = tarvo_test::SiblingProgram("probe_os");
    fs::copy_file(probe, deep / probe.filename());
    const fs::path copy = deep / probe.filename();
    // The probe's own module is the program itself, asked in two ways.
    const auto lines = probeLines(copy, {L"module"});
    // One line for each way of asking. Both must pass the same checks, so a difference between the
    // two ways shows up here.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::wstring& reported : lines) {
        EXPECT_EQ(reported.size(), copy.wstring().size());
        EXPECT_TRUE(fs::equivalent(fs::path(reported), copy));
    }
}

// Looks up a module from an address inside it. The address of a function compiled into this
// program must lead to the same file as ProgramPath, and a null address gives an empty path.
TEST(OsProcess, ModulePathOfAnAddressNamesItsModule) {
    // An address of this test program: its module is the program.
    const std::wstring own = os::Real().ModulePathOf(reinterpret_cast<const void*>(&longFolder));
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(fs::equivalent(fs::path(own), fs::path(os::Real().ProgramPath())));
    EXPECT_TRUE(os::Real().ModulePathOf(nullptr).empty());
}

// Sends arguments through a real process start and compares what the probe received. The inner
// quote, the backslash at the end and the empty argument are the hard cases on Windows, where a
// program gets one command line and splits it itself: a backslash before a closing quote would
// escape that quote.
TEST(OsProcess, CommandLineArrivesAsArguments) {
    const std::vector<std::wstring> args = {L"args",
                                            L"plain",
                                            L"with space",
                                            L"",
                                            L"quote\"inside",
                                            L"back\\slash\\",
                                            L"\u00E4\u20AC",
                                            L"-I",
                                            L"C:\\Program Files\\x.ini"};
    const auto lines = probeLines(tarvo_test::SiblingProgram("probe_os"), args);
    // The probe prints its program path first and then its arguments, the leading "args" included,
    // so nine arguments make ten lines and args[i] is found at lines[i + 1].
    ASSERT_EQ(lines.size(), args.size() + 1);
    EXPECT_TRUE(fs::equivalent(fs::path(lines[0]), tarvo_test::SiblingProgram("probe_os")));
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(lines[i + 1], args[i]) << i;
}

TEST(OsEnvironment, SetGetAndUnset) {
    const wchar_t* name = L"TARVO_TEST_OS_VARIABLE";
    // Starts the test with the variable unset, whatever the surroundings had set, and puts the old
    // state back at the end.
    const tarvo_test::ScopedEnv restore(name, nullptr);
    EXPECT_FALSE(os::Real().GetEnvironmentValue(name).has_value());
    ASSERT_TRUE(os::Real().SetEnvironmentValue(name, L"value \u00E4\u20AC"));
    // The fallback "(unset)" keeps a missing variable apart from an empty one in the comparison
    // and in the failure message.
    EXPECT_EQ(os::Real().GetEnvironmentValue(name).value_or(L"(unset)"), L"value \u00E4\u20AC");
    const std::wstring longValue(30000, L'x'); // Windows holds up to 32767 characters
    ASSERT_TRUE(os::Real().SetEnvironmentValue(name, longValue.c_str()));
    // Compared with == inside EXPECT_TRUE so that a failure does not print 30000 characters.
    EXPECT_TRUE(os::Real().GetEnvironmentValue(name).value_or(L"(unset)") == longValue);
    // An empty value is still a value: the variable stays set and reads back as an empty string.
    // Only UnsetEnvironmentValue makes the query return no value.
    ASSERT_TRUE(os::Real().SetEnvironmentValue(name, L""));
    EXPECT_EQ(os::Real().GetEnvironmentValue(name).value_or(L"(unset)"), L"");
    ASSERT_TRUE(os::Real().UnsetEnvironmentValue(name));
    EXPECT_FALSE(os::Real().GetEnvironmentValue(name).has_value());

    // Names that cannot be variables.
    for (const wchar_t* bad : {static_cast<const wchar_t*>(nullptr), L"", L"A=B"}) {
        // The equals sign separates name and value in the environment, so a name that holds one
        // could not be told from a shorter name with a longer value. All three calls refuse such
        // names, as they do null and empty ones.
        EXPECT_FALSE(os::Real().GetEnvironmentValue(bad).has_value());
        EXPECT_FALSE(os::Real().SetEnvironmentValue(bad, L"x"));
        EXPECT_FALSE(os::Real().UnsetEnvironmentValue(bad));
    }
    // A null value is refused and does not work as a way to unset the variable.
    EXPECT_FALSE(os::Real().SetEnvironmentValue(name, nullptr));
}

// Names of every length around the short names' buffer, and names beyond ASCII, each read back
// as set, and no name taken for another that shares its first characters.
TEST(OsEnvironment, NamesOfEveryLengthAndBeyondAscii) {
    // Each name made of the prefix and a run of N is the beginning of the next longer one: length
    // 7 gives "TARVO_N", and 62 to 65 add 56 to 59 letters. A comparison that stops early would
    // therefore find the wrong variable.
    std::vector<std::wstring> names;
    const std::wstring prefix = L"TARVO_";
    for (const std::size_t length : {7, 62, 63, 64, 65, 200})
        names.push_back(prefix + std::wstring(length - prefix.size(), L'N'));
    names.emplace_back(L"TARVO_\u00C4\u20AC_NAME");
    names.push_back(L"TARVO_" + std::wstring(70, L'N') + L"\u00C4");
    // Holds the guards until the test ends, so the variables are unset before the first one is
    // written and restored after the last one is read.
    std::vector<std::unique_ptr<tarvo_test::ScopedEnv>> restore;
    for (const std::wstring& name : names)
        restore.push_back(std::make_unique<tarvo_test::ScopedEnv>(name.c_str(), nullptr));
    // All names are set before any is read, each with its own index as the value. Setting and
    // reading one at a time would not show a name that overwrites another.
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(os::Real().SetEnvironmentValue(names[i].c_str(), std::to_wstring(i).c_str()));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(os::Real().GetEnvironmentValue(names[i].c_str()).value_or(L"(unset)"),
                  std::to_wstring(i))
            << i;
}

TEST(OsFiles, KindIdentityAndRename) {
    TempDir dir;
    const fs::path file = dir.path() / "a.ini";
    tarvo_test::WriteBytes(file, "old");
    fs::create_directory(dir.path() / "folder");

    EXPECT_EQ(os::Real().KindOf(file.wstring()), os::EntryKind::File);
    EXPECT_EQ(os::Real().KindOf((dir.path() / "folder").wstring()), os::EntryKind::Directory);
    EXPECT_EQ(os::Real().KindOf((dir.path() / "missing").wstring()), os::EntryKind::Missing);
    // An empty path is reported as missing and not as the current folder.
    EXPECT_EQ(os::Real().KindOf(L""), os::EntryKind::Missing);

    // Identity belongs to the file and not to the spelling of its path, so the detour through
    // "folder/.." must give the same value. The folder has to exist for that detour to resolve on
    // POSIX.
    const auto id = os::Real().IdentityOf(file.wstring());
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(os::Real().IdentityOf((dir.path() / "folder" / ".." / "a.ini").wstring()) == id);
    EXPECT_FALSE(os::Real().IdentityOf((dir.path() / "folder").wstring()) == id);
    // The comparison above would also succeed if the folder had no identity at all, so its
    // presence is checked separately.
    EXPECT_TRUE(os::Real().IdentityOf((dir.path() / "folder").wstring()).has_value());
    EXPECT_FALSE(os::Real().IdentityOf((dir.path() / "missing").wstring()).has_value());
    EXPECT_FALSE(os::Real().IdentityOf(L"").has_value());

    const fs::path other = dir.path() / "b.ini";
    tarvo_test::WriteBytes(other, "new");
    // Renaming onto an existing file replaces it, which is how a finished temporary file takes the
    // place of its target.
    ASSERT_EQ(os::Real().Rename(other.wstring(), file.wstring()), os::IoError::None);
    EXPECT_EQ(tarvo_test::ReadBytes(file), "new");
    EXPECT_FALSE(fs::exists(other));
    // The source is gone after the first rename, so the second one reports NotFound. It must leave
    // the target as it was, which the last read of the file confirms.
    EXPECT_EQ(os::Real().Rename(other.wstring(), file.wstring()), os::IoError::NotFound);
    EXPECT_NE(os::Real().Rename(L"", file.wstring()), os::IoError::None);
    EXPECT_EQ(tarvo_test::ReadBytes(file), "new");
    EXPECT_EQ(os::PathsIgnoreCase(), kWindows);
}

// A read of a file gives all of its bytes and its status, whatever its size: empty, one byte,
// around the sizes of memory pages and of the buffer doublings.
TEST(OsFiles, ReadFileGivesEveryByteAtEverySize) {
    TempDir dir;
    const fs::path file = dir.path() / "a.ini";
    // The sizes lie on, just below and just above 4096, and 65539 is three bytes past 65536, so a
    // read that needs another round for a few last bytes is covered.
    for (const std::size_t size : {0u, 1u, 206u, 4095u, 4096u, 4097u, 65539u}) {
        SCOPED_TRACE(size);
        std::string content(size, 'x');
        // The letters depend on the position, so a block read twice or in the wrong place changes
        // the text. The period of 26 does not divide 4096 (14 remain), so neighbouring pages
        // differ.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + i % 26);
        tarvo_test::WriteBytes(file, content);
        for (const os::ReadSharing sharing :
             {os::ReadSharing::RefuseWriters, os::ReadSharing::AllowWriters}) {
            // Filled beforehand to show that the read replaces the content and does not append to
            // it. This matters most for the empty file, where leaving the string alone would
            // otherwise go unnoticed.
            std::string bytes = "stale";
            os::FileStatus status;
            os::FileTime readStart = 0;
            ASSERT_EQ(os::Real().ReadFile(file.wstring(), sharing, bytes, status, readStart),
                      os::IoError::None);
            EXPECT_EQ(bytes, content);
            EXPECT_EQ(status.size, size);
            EXPECT_TRUE(status.exists && status.regular);
        }
    }
}

// A read against the bytes the caller holds tells "unchanged" only for exactly those bytes;
// any other content comes back whole, wherever it differs: in the first or the last byte, at
// the edges of the pieces a read compares (128 KB on Windows), or in its length.
TEST(OsFiles, ReadFileIfChangedTellsUnchangedOnlyForTheSameBytes) {
    TempDir dir;
    const fs::path file = dir.path() / "a.ini";
    // The period of 23 does not divide the piece size: 131072 leaves 18. Each piece thus begins at
    // another letter, and comparing a piece with the wrong part of the known bytes fails.
    const auto text = [](std::size_t size) {
        std::string content(size, 'x');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + i % 23);
        return content;
    };
    // Changes exactly one byte and keeps the length, as the exclusive or with 0x20 turns 'a' into
    // 'A'. The content is taken by value, so the caller's text stays whole.
    const auto flipped = [](std::string content, std::size_t at) {
        content[at] = static_cast<char>(content[at] ^ 0x20);
        return content;
    };
    constexpr std::size_t kPiece = 1 << 17;
    struct Case {
        const char* name;
        std::string known;
        std::string content;
    };
    // Three whole pieces and a tail of five bytes, 393221 in all, so the comparison has to cross
    // several edges and end in a short piece.
    const std::string large = text(3 * kPiece + 5);
    const std::vector<Case> cases = {
        {"empty, same", "", ""},
        {"small, same", text(206), text(206)},
        {"one piece less a byte, same", text(kPiece - 1), text(kPiece - 1)},
        {"one piece, same", text(kPiece), text(kPiece)},
        {"one piece and a byte, same", text(kPiece + 1), text(kPiece + 1)},
        {"large, same", large, large},
        {"first byte differs", large, flipped(large, 0)},
        {"last byte of a piece differs", large, flipped(large, kPiece - 1)},
        {"first byte of a piece differs", large, flipped(large, kPiece)},
        {"last byte differs", large, flipped(large, large.size() - 1)},
        {"only byte differs", "a", "b"},
        {"file longer", text(kPiece), text(kPiece + 1)},
        {"file shorter", text(kPiece + 1), text(kPiece)},
        {"file empty", text(10), ""},
        {"nothing known", "", text(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvo_test::WriteBytes(file, c.content);
        std::string bytes = "stale";
        bool unchanged = false;
        os::FileStatus status;
        os::FileTime readStart = 0;
        ASSERT_EQ(os::Real().ReadFileIfChanged(file.wstring(), os::ReadSharing::RefuseWriters,
                                               c.known, bytes, unchanged, status, readStart),
                  os::IoError::None);
        // The expected answer follows from the two texts of the case, so a new row needs no flag
        // of its own.
        EXPECT_EQ(unchanged, c.known == c.content);
        // For unchanged content the output is emptied, so a caller has to go on using the bytes it
        // already holds. The status is filled in either way, as the next checks require.
        EXPECT_EQ(bytes, unchanged ? std::string() : c.content);
        EXPECT_EQ(status.size, c.content.size());
        EXPECT_TRUE(status.exists && status.regular);
    }
}

// A write's temporary file: new, beside its target, with a name that cannot be guessed, with
// the permissions of the file it replaces, and gone when dropped before it was put in place.
TEST(OsFiles, TemporaryFilesAreNewUnpredictableAndCleanedUp) {
    TempDir dir;
    const fs::path target = dir.path() / "a.ini";
    auto& files = os::Real();
    std::unique_ptr<os::TempFile> first;
    std::unique_ptr<os::TempFile> second;
    // A default FileStatus stands for a target that does not exist yet, so there are no
    // permissions to take over.
    ASSERT_EQ(files.CreateTemporary(target.wstring(), os::FileStatus(), first), os::IoError::None);
    ASSERT_EQ(files.CreateTemporary(target.wstring(), os::FileStatus(), second), os::IoError::None);
    const std::wstring prefix = L".a.ini.tmp-";
    for (const auto* temp : {first.get(), second.get()}) {
        const fs::path path(temp->Path());
        // The file must lie in the target's own folder, because a rename can replace the target in
        // one step only within one file system.
        EXPECT_TRUE(fs::equivalent(path.parent_path(), dir.path()));
        const std::wstring name = path.filename().wstring();
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.size(), prefix.size() + 12); // twelve random characters
    }
    EXPECT_NE(first->Path(), second->Path());
    // A file for a new target gets what any program's new file gets (0666 less the umask).
    const fs::path reference = dir.path() / "reference";
    tarvo_test::WriteBytes(reference, "");
    EXPECT_EQ(fs::status(fs::path(first->Path())).permissions(),
              fs::status(reference).permissions());
    // The path is copied out first, since reset destroys the object that supplies it.
    const fs::path dropped(first->Path());
    first.reset();
    EXPECT_FALSE(fs::exists(dropped));

    if (!kWindows) {
        tarvo_test::WriteBytes(target, "[s]\n");
        // Read and write for the owner and read for the group, 0640 in octal. With the common
        // umask of 022 a new file would get 0644, so the test can tell copied permissions from
        // default ones.
        const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        fs::permissions(target, kept);
        os::FileStatus existing;
        // The status is read after the permissions were changed and is then handed to
        // CreateTemporary, which is how the new file learns the mode to take over.
        ASSERT_EQ(files.Status(target.wstring(), os::StatusDetail::Full, existing),
                  os::IoError::None);
        std::unique_ptr<os::TempFile> replacing;
        ASSERT_EQ(files.CreateTemporary(target.wstring(), existing, replacing), os::IoError::None);
        EXPECT_EQ(fs::status(fs::path(replacing->Path())).permissions() & fs::perms::all, kept);
    }
}

TEST(OsFolders, CreateDirectoriesAndShellFolders) {
    TempDir dir;
    const fs::path nested = dir.path() / "a" / "b" / "c";
    // Creates the missing parents as well. A folder that is already there counts as success, but a
    // plain file of that name does not.
    EXPECT_TRUE(os::Real().CreateDirectories(nested.wstring()));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(os::Real().CreateDirectories(nested.wstring())); // already there
    tarvo_test::WriteBytes(dir.path() / "file", "x");
    EXPECT_FALSE(os::Real().CreateDirectories((dir.path() / "file").wstring()));
    EXPECT_FALSE(os::Real().CreateDirectories(L""));

    // The meaning of these numbers off Windows shows in the next test: 26 is the configuration
    // folder, 28 the data folder, 5 the documents and 40 the home folder.
    for (int csidl : {5, 26, 28, 40}) {
        const std::wstring folder = os::Real().ShellFolderPath(csidl);
        EXPECT_FALSE(folder.empty()) << csidl;
        // A root such as "C:\" has three characters and needs its separator, so only longer paths
        // are checked for a trailing one.
        if (!folder.empty() && folder.size() > 3) {
            EXPECT_NE(folder.back(), os::NativeSeparator()) << csidl;
        }
    }
    for (int csidl : {-1, 0, 2, 27, 1000})
        EXPECT_TRUE(os::Real().ShellFolderPath(csidl).empty()) << csidl;
    EXPECT_EQ(os::NativeSeparator(), kWindows ? L'\\' : L'/');
}

TEST(OsFolders, PosixShellFoldersFollowHomeAndXdg) {
    if (kWindows)
        GTEST_SKIP() << "Windows asks the shell";
    TempDir dir;
    const std::wstring home = dir.path().wstring();
    // HOME is given with a slash at its end, while the expected paths hold single separators and
    // the home folder itself comes back without it.
    const tarvo_test::ScopedEnv homeVar(L"HOME", (home + L"/").c_str());
    {
        // Three ways in which an XDG variable does not count: unset, empty and relative. Each
        // falls back to the default below HOME. The block ends these guards before the next ones
        // set the same variables.
        const tarvo_test::ScopedEnv config(L"XDG_CONFIG_HOME", nullptr);
        const tarvo_test::ScopedEnv data(L"XDG_DATA_HOME", L"");
        const tarvo_test::ScopedEnv docs(L"XDG_DOCUMENTS_DIR", L"relative/ignored");
        EXPECT_EQ(os::Real().ShellFolderPath(26), home + L"/.config");
        EXPECT_EQ(os::Real().ShellFolderPath(28), home + L"/.local/share");
        EXPECT_EQ(os::Real().ShellFolderPath(5), home + L"/Documents");
        EXPECT_EQ(os::Real().ShellFolderPath(40), home);
    }
    // Absolute values are used as they are, apart from slashes at the end: "/cfg//" becomes
    // "/cfg".
    const tarvo_test::ScopedEnv config(L"XDG_CONFIG_HOME", (home + L"/cfg//").c_str());
    const tarvo_test::ScopedEnv data(L"XDG_DATA_HOME", (home + L"/data").c_str());
    const tarvo_test::ScopedEnv docs(L"XDG_DOCUMENTS_DIR", (home + L"/docs").c_str());
    EXPECT_EQ(os::Real().ShellFolderPath(26), home + L"/cfg");
    EXPECT_EQ(os::Real().ShellFolderPath(28), home + L"/data");
    EXPECT_EQ(os::Real().ShellFolderPath(5), home + L"/docs");
}

// Hands its arguments on as a va_list, the form the formatting function takes.
bool format(std::wstring& out, bool cNumerics, const wchar_t* f, ...) { // NOLINT(cert-dcl50-cpp)
    va_list args;
    // va_start names the last fixed parameter, and va_end must run in the same function. The
    // result is therefore kept in a variable and returned only after the list is closed.
    va_start(args, f);
    const bool ok = os::FormatText(out, f, args, cNumerics);
    va_end(args);
    return ok;
}

TEST(OsLocale, FormatTextGivesTheWholeTextInOnePass) {
    std::wstring out = L"previous";
    // The width of 5 pads 2.50 with one space on the left. With cNumerics set, the decimal
    // separator is a point whatever the user's locale says.
    ASSERT_TRUE(format(out, true, L"%d|%5.2f|%ls|%lc|%%", 42, 2.5, L"wide", L'\u00E4'));
    EXPECT_EQ(out, L"42| 2.50|wide|\u00E4|%");
    const std::wstring big(100000, L'y');
    ASSERT_TRUE(format(out, false, L"<%ls>", big.c_str()));
    EXPECT_EQ(out, L"<" + big + L">");
    // The star takes the width from the arguments, so a short format grows to 69999 spaces and a
    // '1'. The length of the result cannot be estimated from the format text alone.
    ASSERT_TRUE(format(out, true, L"%*d", 70000, 1));
    EXPECT_EQ(out.size(), 70000u);
    EXPECT_EQ(out.back(), L'1');
    ASSERT_TRUE(format(out, true, L""));
    EXPECT_EQ(out, L"");
    // A null format fails, and the old text must not survive the failure: the output comes back
    // empty.
    out = L"previous";
    EXPECT_FALSE(format(out, true, nullptr));
    EXPECT_EQ(out, L"");
}

TEST(OsLocale, UserDecimalSeparator) {
    if (kWindows) {
        // The separator depends on the settings of the user who runs the test, so on Windows only
        // its presence can be checked.
        EXPECT_FALSE(os::Real().UserDecimalSeparator().empty());
        return;
    }
    {
        const tarvo_test::ScopedEnv all(L"LC_ALL", L"de_DE.UTF-8");
        EXPECT_EQ(os::Real().UserDecimalSeparator(), L",");
    }
    const tarvo_test::ScopedEnv all(L"LC_ALL", L"C");
    EXPECT_EQ(os::Real().UserDecimalSeparator(), L".");
}

// The first of LC_ALL, LC_NUMERIC and LANG that is set and not empty names the locale; other
// variables that merely begin with those names (LANGUAGE above all) do not count.
TEST(OsLocale, UserDecimalSeparatorFollowsTheFirstLocaleVariableSet) {
    if (kWindows)
        GTEST_SKIP() << "the user's locale does not follow the environment here";
    const wchar_t* const comma = L"de_DE.UTF-8";
    // An empty variable is passed over just like an unset one. In the third row LC_ALL is empty,
    // so LC_NUMERIC decides and gives a comma although LANG says C. With nothing usable set the
    // answer is a point.
    const struct {
        const wchar_t* all;
        const wchar_t* numeric;
        const wchar_t* lang;
        const wchar_t* separator;
    } rows[] = {
        {comma, L"C", L"C", L","},         {L"C", comma, comma, L"."},  {L"", comma, L"C", L","},
        {nullptr, L"C", comma, L"."},      {nullptr, L"", comma, L","}, {L"", nullptr, comma, L","},
        {nullptr, nullptr, nullptr, L"."}, {L"", L"", L"", L"."},
    };
    // These stay set to a comma locale during all rows. A search that matched only the beginning
    // of a name would find one of them and break the rows that expect a point.
    const tarvo_test::ScopedEnv language(L"LANGUAGE", comma);
    const tarvo_test::ScopedEnv longerAll(L"LC_ALLX", comma);
    const tarvo_test::ScopedEnv longerNumeric(L"LC_NUMERICS", comma);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        // Made anew for each row, so every row starts from the restored environment; a null entry
        // leaves that variable unset.
        const tarvo_test::ScopedEnv all(L"LC_ALL", row.all);
        const tarvo_test::ScopedEnv numeric(L"LC_NUMERIC", row.numeric);
        const tarvo_test::ScopedEnv lang(L"LANG", row.lang);
        EXPECT_EQ(os::Real().UserDecimalSeparator(), row.separator) << "row " << i;
    }
}

// The codes that docs/ini-format.md lists. POSIX reports none and puts errno back.
TEST(OsLastError, ReportedCodeOrTheCallersOwn) {
    const struct {
        os::LastError error;
        unsigned long windowsCode;
    } rows[] = {
        {os::LastError::FileNotFound, 2},      {os::LastError::PathNotFound, 3},
        {os::LastError::AccessDenied, 5},      {os::LastError::WriteFault, 29},
        {os::LastError::ReadFault, 30},        {os::LastError::SharingViolation, 32},
        {os::LastError::InvalidParameter, 87}, {os::LastError::DiskFull, 112},
        {os::LastError::FileTooLarge, 223},    {os::LastError::NoUnicodeTranslation, 1113},
        {os::LastError::Timeout, 1460},
    };
    constexpr unsigned long kBefore = 0x2BAD;
    for (const auto& row : rows) {
        // Set before the scope begins, because the scope puts back the value it found when it was
        // made.
        tarvo_test::platform::SetThreadLastError(kBefore);
        {
            os::LastErrorScope scope;
            tarvo_test::platform::SetThreadLastError(7); // as a system call inside might
            scope.Report(row.error);
        }
        EXPECT_EQ(tarvo_test::platform::ThreadLastError(), kWindows ? row.windowsCode : kBefore)
            << row.windowsCode;
    }
    // Without a report the scope restores the caller's value on every platform, and the 7 set
    // inside is lost.
    tarvo_test::platform::SetThreadLastError(kBefore);
    {
        const os::LastErrorScope scope;
        tarvo_test::platform::SetThreadLastError(7);
    }
    EXPECT_EQ(tarvo_test::platform::ThreadLastError(), kBefore);

    // A missing file, or a missing folder on its path.
    TempDir dir;
    const std::wstring inMissingFolder = dir.file(L"missing") + L"/x.ini";
    const std::wstring missingFile = dir.file(L"x.ini");
    // ReportMissingFile chooses the code by what is absent: 2 when the folder exists and only the
    // file is missing, 3 when the folder is missing too.
    for (const auto& [path, windowsCode] :
         {std::pair{missingFile, 2ul}, std::pair{inMissingFolder, 3ul}}) {
        tarvo_test::platform::SetThreadLastError(kBefore);
        {
            os::LastErrorScope scope;
            scope.ReportMissingFile(path);
        }
        EXPECT_EQ(tarvo_test::platform::ThreadLastError(), kWindows ? windowsCode : kBefore);
    }
}

} // namespace

namespace {

// What the cleanup of the thread slot test was given, in the order given.
std::mutex gCleanedLock;
// Read and written only under gCleanedLock, since cleanups run on the threads that are ending.
std::vector<int*> gCleaned;

void recordCleanup(void* value) {
    const std::lock_guard<std::mutex> hold(gCleanedLock);
    gCleaned.push_back(static_cast<int*>(value));
}

// Empties the list as it returns it, so each check sees only the cleanups since the previous call.
// The result is sorted because the order in which threads end is not fixed.
std::vector<int*> takeCleaned() {
    const std::lock_guard<std::mutex> hold(gCleanedLock);
    std::vector<int*> cleaned;
    cleaned.swap(gCleaned);
    std::sort(cleaned.begin(), cleaned.end());
    return cleaned;
}

} // namespace

// Each thread sees its own value of a thread slot, and each value that a thread leaves set is
// handed to the cleanup once, by the time the thread is joined; a thread that set none, or set
// it back to null, is not cleaned up. The value of the thread that destroys the slot is
// cleaned up then.
TEST(OsThreadSlot, EachThreadsValueIsCleanedUpOnceAsItEnds) {
    // Only the addresses matter, as marks that tell the threads apart. The array lives outside the
    // slot's block, so the pointers stay valid when the last cleanup runs.
    int values[4] = {};
    int mine = 0;
    {
        os::ThreadSlot slot(recordCleanup);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            // The index is captured by value because the loop goes on changing i while the threads
            // run. The rest is captured by reference and outlives the threads, which are joined
            // below.
            threads.emplace_back([&, i] {
                EXPECT_EQ(slot.Get(), nullptr);
                if (i == 3)
                    return;
                ASSERT_TRUE(slot.Set(&values[i]));
                EXPECT_EQ(slot.Get(), &values[i]);
                // Thread 2 takes its value back and thread 3 never sets one, so only the values of
                // threads 0 and 1 are left for the cleanup.
                if (i == 2) {
                    ASSERT_TRUE(slot.Set(nullptr));
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        std::vector<int*> expected = {&values[0], &values[1]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(takeCleaned(), expected);

        // The values of the other threads never show here, and setting one for this thread causes
        // no cleanup while the slot lives.
        EXPECT_EQ(slot.Get(), nullptr);
        ASSERT_TRUE(slot.Set(&mine));
        EXPECT_EQ(slot.Get(), &mine);
        EXPECT_TRUE(takeCleaned().empty());
    }
    // Checked after the block, as destroying the slot is what hands over the value of the thread
    // that is still running.
    EXPECT_EQ(takeCleaned(), std::vector<int*>{&mine});
}
