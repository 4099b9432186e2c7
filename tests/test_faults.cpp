// Faults of the world around the engine, made for real: a full disk, permissions, a folder or a
// link where the file should be, lock folders that are not ours, and other programs that edit,
// truncate or garble the file between two calls. Each call returns 0 or reads what is there,
// nothing crashes, and no write of ours loses what the file held.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/IniFiles.h"
#include "tests/support/Platform.h"

using namespace tarvo_test;

namespace {

const fs::path kProbe = SiblingProgram("fault_probe");
constexpr std::uint32_t kNobody = 65534;

// Makes the file's times an hour old, so that the engine trusts its cached copy and only the
// status tells it that the file changed.
void Age(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
}

std::size_t EntriesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// A folder that the unprivileged user owns, for its files and its lock folder, when the tests
// run as root (whom permissions do not stop); the probe then runs as that user.
struct OtherUser {
    explicit OtherUser(const TempDir& dir) : home(dir.path() / "user") {
        fs::create_directory(home);
        fs::create_directory(home / "runtime");
        if (platform::RunningAsRoot()) {
            platform::ChangeOwner(home.string(), kNobody);
            platform::ChangeOwner((home / "runtime").string(), kNobody);
        }
    }
    // The arguments' tail that makes the probe become the user, and its environment.
    std::vector<std::wstring> As(std::vector<std::wstring> args) const {
        if (platform::RunningAsRoot())
            args.push_back(std::to_wstring(kNobody));
        return args;
    }
    std::vector<EnvChange> Env() const { return {{L"XDG_RUNTIME_DIR", (home / "runtime").wstring()}}; }
    void Own(const fs::path& path) const {
        if (platform::RunningAsRoot())
            platform::ChangeOwner(path.string(), kNobody);
    }
    fs::path home;
};

} // namespace

TEST(Faults, FullDiskAndFullFileTableKeepTheOldFile) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "a tmpfs of the test's own is a Linux facility";
    TempDir dir;
    const fs::path mount = dir.path() / "mnt";
    fs::create_directory(mount);
    fs::create_directory(dir.path() / "runtime");
    const ChildResult result = RunChild(kProbe, {L"disk-full", mount.wstring()},
                                        {{L"XDG_RUNTIME_DIR", (dir.path() / "runtime").wstring()}});
    if (result.exitCode == 77)
        GTEST_SKIP() << "mount namespaces are not allowed here; the file size limit test of "
                        "test_ini_concurrency covers a write that cannot grow the file";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Faults, FileThatMayNotBeReadOrWritten) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "POSIX permissions (the read-only attribute is in test_ini_write)";
    struct Row {
        const char* name;
        fs::perms mode;
        const char* read;  // what the read prints
        const char* write; // what the write prints
    };
    const Row rows[] = {
        // A file that cannot be read is never rewritten from an empty model.
        {"write_only", fs::perms::owner_write, "9:(default)\n", "0\n"},
        {"read_only", fs::perms::owner_read, "3:old\n", "0\n"},
        {"no_access", fs::perms::none, "9:(default)\n", "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const OtherUser user(dir);
        const fs::path file = user.home / "test.ini";
        WriteBytes(file, "[s]\nk=old\n");
        user.Own(file);
        fs::permissions(file, row.mode);
        const ChildResult read =
            RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}), user.Env());
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, row.read);
        for (const wchar_t* value : {L"new", L"-"}) {
            const ChildResult write = RunChild(
                kProbe, user.As({L"write", file.wstring(), L"s", L"k", value}), user.Env());
            EXPECT_EQ(write.exitCode, 0) << write.err;
            EXPECT_EQ(write.out, row.write) << Narrow(value);
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
        EXPECT_EQ(EntriesIn(user.home), 2u); // the file and the lock folder's parent
    }
}

TEST(Faults, FolderThatMayNotBeSearched) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "POSIX folder permissions";
    TempDir dir;
    const OtherUser user(dir);
    const fs::path folder = user.home / "closed";
    fs::create_directory(folder);
    const fs::path file = folder / "test.ini";
    WriteBytes(file, "[s]\nk=old\n");
    user.Own(folder);
    user.Own(file);
    // Listing and writing, but no search: no name inside can be opened.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
    const ChildResult read =
        RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}), user.Env());
    EXPECT_EQ(read.out, "9:(default)\n") << read.err;
    const ChildResult write =
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}), user.Env());
    EXPECT_EQ(write.out, "0\n") << write.err;
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(Faults, FolderThatMayNotBeListedStillTakesWrites) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "POSIX folder permissions";
    TempDir dir;
    const OtherUser user(dir);
    const fs::path folder = user.home / "unlisted";
    fs::create_directory(folder);
    const fs::path file = folder / "test.ini";
    WriteBytes(file, "[s]\nk=old\n");
    user.Own(folder);
    user.Own(file);
    // Writing and searching, but no listing: the new file can be renamed into place, but the
    // folder cannot be opened to flush the rename to the disk. The write has happened all the
    // same, and a 0 would tell the caller that the old file is there.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
    const ChildResult write =
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}), user.Env());
    EXPECT_EQ(write.out, "1\n") << write.err;
    const ChildResult read =
        RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}), user.Env());
    EXPECT_EQ(read.out, "3:new\n") << read.err;
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(file), "[s]\nk=new\n");
}

TEST(Faults, FolderOrLinkInPlaceOfTheFile) {
    IniFile ini;
    const fs::path path(ini.path());
    ini.Set("[s]\nk=old\n");
    Age(path);
    ASSERT_EQ(Value(ini.path(), L"s", L"k"), L"old");
    // Replaced by a folder between two calls: the cached copy is not read any more.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
    EXPECT_EQ(Names(ini.path(), nullptr), L"");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"new"), 0);
    EXPECT_EQ(Put(ini.path(), L"s", nullptr, nullptr), 0);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(EntriesIn(path), 0u);
    fs::remove(path);

    if (!platform::HasPosixProcessControls())
        return; // symbolic links need privileges on Windows
    const fs::path target = ini.dir().path() / "target.ini";
    // A link whose target is missing: reads give the default; a write creates the target
    // through the link, which stays a link.
    fs::create_symlink(target.filename(), path);
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 1);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadBytes(target), "[s]\nk=v\n");
    EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"v");
    fs::remove(path);
    fs::remove(target);
    // A loop of links and a link to a folder: nothing to read, nothing written, no hang.
    fs::create_symlink("loop-b.ini", path);
    fs::create_symlink("test.ini", ini.dir().path() / "loop-b.ini");
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 0);
    fs::remove(path);
    fs::create_directory(target);
    fs::create_symlink(target.filename(), path);
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"v"), 0);
    EXPECT_EQ(EntriesIn(target), 0u);
}

TEST(Faults, FileHeldOpenWithoutSharing) {
    IniFile ini;
    ini.Set("[s]\nk=old\n");
    const auto held = platform::HoldOpenWithoutSharing(ini.path());
    if (!held)
        GTEST_SKIP() << "sharing modes are a Windows matter";
    // Unreadable while held: the default, or the copy read before; never a write.
    const std::wstring read = Value(ini.path(), L"s", L"k", L"d");
    EXPECT_TRUE(read == L"d" || read == L"old") << Narrow(read);
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"new"), 0);
    EXPECT_EQ(Put(ini.path(), L"s", L"other", L"new"), 0);
}

// --- Lock folders ------------------------------------------------------------------------------

namespace {

// A writer in a child whose lock folder would be `runtime`/tarvo-locks, with `cache` as the
// fallback; returns what the write printed.
std::string WriteWithLockFolders(const fs::path& file, const fs::path& runtime,
                                 const fs::path& cache) {
    const ChildResult result =
        RunChild(kProbe, {L"write", file.wstring(), L"s", L"k", L"v"},
                 {{L"XDG_RUNTIME_DIR", runtime.wstring()}, {L"XDG_CACHE_HOME", cache.wstring()}});
    return result.out + result.err;
}

std::size_t LockFilesIn(const fs::path& folder) {
    return fs::is_directory(folder) ? EntriesIn(folder) : 0;
}

} // namespace

TEST(Faults, LockFolderOfAnotherUserIsNotUsed) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock folders are the POSIX form of the named lock";
    if (!platform::RunningAsRoot())
        GTEST_SKIP() << "only root can give a folder to another user for the test";
    TempDir dir;
    const fs::path runtime = dir.path() / "runtime";
    const fs::path cache = dir.path() / "cache";
    fs::create_directories(runtime / "tarvo-locks");
    fs::permissions(runtime / "tarvo-locks", fs::perms::owner_all);
    ASSERT_TRUE(platform::ChangeOwner((runtime / "tarvo-locks").string(), kNobody));
    EXPECT_EQ(WriteWithLockFolders(dir.path() / "test.ini", runtime, cache), "1\n");
    // Nothing was put into the other user's folder; the lock went to the fallback.
    EXPECT_EQ(LockFilesIn(runtime / "tarvo-locks"), 0u);
    EXPECT_EQ(LockFilesIn(cache / "tarvo-locks"), 1u);
    EXPECT_EQ(fs::status(runtime / "tarvo-locks").permissions(), fs::perms::owner_all);
}

TEST(Faults, LockFolderThatIsALinkIsNotFollowed) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock folders are the POSIX form of the named lock";
    TempDir dir;
    const fs::path runtime = dir.path() / "runtime";
    const fs::path cache = dir.path() / "cache";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(runtime);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, runtime / "tarvo-locks");
    EXPECT_EQ(WriteWithLockFolders(dir.path() / "test.ini", runtime, cache), "1\n");
    EXPECT_TRUE(fs::is_symlink(runtime / "tarvo-locks"));
    EXPECT_EQ(LockFilesIn(elsewhere), 0u);
    EXPECT_EQ(LockFilesIn(cache / "tarvo-locks"), 1u);
    // A dangling link is not followed either: nothing is created at its target.
    fs::remove(runtime / "tarvo-locks");
    fs::create_directory_symlink(dir.path() / "missing", runtime / "tarvo-locks");
    EXPECT_EQ(WriteWithLockFolders(dir.path() / "test.ini", runtime, cache), "1\n");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(Faults, LockFolderOpenToOthersIsClosedAndForeignEntriesRefused) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock folders are the POSIX form of the named lock";
    TempDir dir;
    const fs::path runtime = dir.path() / "runtime";
    const fs::path cache = dir.path() / "cache";
    const fs::path locks = runtime / "tarvo-locks";
    const fs::path file = dir.path() / "test.ini";
    fs::create_directories(locks);
    EXPECT_EQ(WriteWithLockFolders(file, runtime, cache), "1\n");
    ASSERT_EQ(LockFilesIn(locks), 1u);
    const fs::path lock = fs::directory_iterator(locks)->path();
    // Opened to everyone, and the lock file replaced by a link to a file of the user's
    // meanwhile (as another user could have done): the folder is made private again, the
    // link is neither followed nor used, and the write reports that it could not lock.
    const fs::path victim = dir.path() / "victim";
    WriteBytes(victim, "precious");
    fs::permissions(locks, fs::perms::all);
    fs::remove(lock);
    fs::create_symlink(victim, lock);
    EXPECT_EQ(WriteWithLockFolders(file, runtime, cache), "0\n");
    EXPECT_EQ(fs::status(locks).permissions(), fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(ReadBytes(file), "[s]\nk=v\n");
    // A lock file that another user made is refused as well.
    fs::remove(lock);
    WriteBytes(lock, "");
    if (platform::RunningAsRoot()) {
        ASSERT_TRUE(platform::ChangeOwner(lock.string(), kNobody));
        fs::permissions(lock, fs::perms::all);
        EXPECT_EQ(WriteWithLockFolders(file, runtime, cache), "0\n");
    }
    // Once the foreign entry is gone, writes work again.
    fs::remove(lock);
    const ChildResult again =
        RunChild(kProbe, {L"write", file.wstring(), L"s", L"k", L"w"},
                 {{L"XDG_RUNTIME_DIR", runtime.wstring()}, {L"XDG_CACHE_HOME", cache.wstring()}});
    EXPECT_EQ(again.out, "1\n") << again.err;
    EXPECT_EQ(ReadBytes(file), "[s]\nk=w\n");
}

// --- Other programs between two calls ----------------------------------------------------------

TEST(Faults, EditorChangesBetweenCallsAreSeenAndKept) {
    struct Editor {
        const char* name;
        bool keepsTimes; // restores the modification time after its edit
        bool replaces;   // writes a new file and renames it over the old one
    };
    const Editor editors[] = {
        {"in_place", false, false},
        {"in_place_same_time", true, false},
        {"rename_over", false, true},
        {"rename_over_same_time", true, true},
    };
    for (const Editor& editor : editors) {
        SCOPED_TRACE(editor.name);
        IniFile ini;
        const fs::path path(ini.path());
        ini.Set("[s]\nk=old\nl=1\n");
        Age(path);
        ASSERT_EQ(Value(ini.path(), L"s", L"k"), L"old");
        const auto time = fs::last_write_time(path);
        // The same size: only the identity, the times or the change time can tell (an edit
        // that puts the write time back still moves the change time, on Windows as well).
        const std::string edited = "[s]\nk=ed!\nl=2\n";
        if (editor.replaces) {
            const fs::path saved = ini.dir().path() / "saved.tmp";
            WriteBytes(saved, edited);
            if (editor.keepsTimes)
                fs::last_write_time(saved, time);
            fs::rename(saved, path);
        } else {
            WriteBytes(path, edited);
            if (editor.keepsTimes)
                fs::last_write_time(path, time);
        }
        EXPECT_EQ(Value(ini.path(), L"s", L"k"), L"ed!");
        // A write after the edit keeps it.
        EXPECT_EQ(Put(ini.path(), L"s", L"m", L"3"), 1);
        EXPECT_EQ(ini.Bytes(), "[s]\nk=ed!\nl=2\nm=3\n");
    }
}

TEST(Faults, FileTruncatedOrGarbledByAnotherProgram) {
    IniFile ini;
    const fs::path path(ini.path());
    const std::string original = "; settings\n[s]\nk=old\nlong=" + std::string(200, 'x') + "\n";
    const auto restart = [&] {
        ini.Set(original);
        Age(path);
        ASSERT_EQ(Value(ini.path(), L"s", L"k"), L"old");
    };

    // Emptied in place: nothing to read, and a write does not bring back the cached lines.
    restart();
    fs::resize_file(path, 0);
    EXPECT_EQ(Value(ini.path(), L"s", L"k", L"d"), L"d");
    EXPECT_EQ(Put(ini.path(), L"s", L"n", L"1"), 1);
    EXPECT_EQ(Names(ini.path(), L"s"), L"n|");
    EXPECT_EQ(ini.Bytes().find("old"), std::string::npos);

    // Cut in the middle of a line: what is left reads as it stands.
    restart();
    fs::resize_file(path, original.find("long=") + 10);
    EXPECT_EQ(Value(ini.path(), L"s", L"long"), L"xxxxx");
    EXPECT_EQ(Put(ini.path(), L"s", L"k", L"new"), 1);
    EXPECT_EQ(ini.Bytes(), "; settings\n[s]\nk=new\nlong=xxxxx");

    // Overwritten with garbage of the same size (half of the rounds with the times put back):
    // reads do not crash, and a write keeps every garbage byte around its own line.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const bool timesKept = round % 2 == 0;
        restart();
        std::string garbage(original.size(), '\0');
        for (char& c : garbage)
            c = static_cast<char>(random() % 256);
        garbage[0] = 'G'; // no byte order mark: the bytes stay as they are
        const auto time = fs::last_write_time(path);
        WriteBytes(path, garbage);
        if (timesKept)
            fs::last_write_time(path, time);
        (void)Names(ini.path(), nullptr);
        (void)Value(ini.path(), L"s", L"k");
        ASSERT_EQ(Put(ini.path(), L"fresh section", L"k", L"v"), 1) << round;
        EXPECT_EQ(ini.Bytes().compare(0, garbage.size(), garbage), 0) << round;
        EXPECT_EQ(Value(ini.path(), L"fresh section", L"k"), L"v") << round;
    }

    // Appended to by another program: the new lines are read.
    restart();
    {
        std::string more = ReadBytes(path) + "[t]\nadded=yes\n";
        WriteBytes(path, more);
    }
    EXPECT_EQ(Value(ini.path(), L"t", L"added"), L"yes");
}
