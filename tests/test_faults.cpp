// Faults of the world around the engine, made for real: a full disk, permissions, a folder or a
// link where the file should be, lock files that are not ours, and other programs that edit,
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
// A user id that no account has, for files of a third user.
constexpr std::uint32_t kThirdUser = 61003;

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

// A folder that the unprivileged user owns, for its files, when the tests run as root (whom
// permissions do not stop); the probe then runs as that user.
struct OtherUser {
    explicit OtherUser(const TempDir& dir) : home(dir.path() / "user") {
        fs::create_directory(home);
        if (platform::RunningAsRoot())
            platform::ChangeOwner(home.string(), kNobody);
    }
    // The arguments' tail that makes the probe become the user.
    std::vector<std::wstring> As(std::vector<std::wstring> args) const {
        if (platform::RunningAsRoot())
            args.push_back(std::to_wstring(kNobody));
        return args;
    }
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
    const ChildResult result = RunChild(kProbe, {L"disk-full", mount.wstring()});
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
        const ChildResult read = RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}));
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, row.read);
        for (const wchar_t* value : {L"new", L"-"}) {
            const ChildResult write =
                RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", value}));
            EXPECT_EQ(write.exitCode, 0) << write.err;
            EXPECT_EQ(write.out, row.write) << Narrow(value);
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
        EXPECT_EQ(EntriesIn(user.home), 2u); // the file and its lock file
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
    const ChildResult read = RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}));
    EXPECT_EQ(read.out, "9:(default)\n") << read.err;
    const ChildResult write =
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}));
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
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}));
    EXPECT_EQ(write.out, "1\n") << write.err;
    const ChildResult read = RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}));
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

// --- Lock files ------------------------------------------------------------------------------

// Where no lock can be made (a link or a folder in the place of the lock file, or a lock file
// that this user may not open), reads still work, and writes return 0 and leave the file as it
// is; nothing is followed or changed through a link.
TEST(Faults, WithoutALockReadsWorkAndWritesChangeNothing) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    TempDir dir;
    const OtherUser user(dir);
    const fs::path file = user.home / "test.ini";
    const fs::path lock = user.home / ".test.ini.lock";
    const fs::path victim = dir.path() / "victim";
    WriteBytes(file, "[s]\nk=old\n");
    user.Own(file);
    WriteBytes(victim, "precious");
    enum class Entry { LinkToAFile, DanglingLink, Folder, PrivateFileOfAnotherUser };
    struct Row {
        const char* name;
        Entry entry;
        bool needsRoot; // the lock file belongs to a third user
    };
    const Row rows[] = {
        {"link_to_a_file", Entry::LinkToAFile, false},
        {"dangling_link", Entry::DanglingLink, false},
        {"folder", Entry::Folder, false},
        {"private_file_of_another_user", Entry::PrivateFileOfAnotherUser, true},
    };
    for (const Row& row : rows) {
        if (row.needsRoot && !platform::RunningAsRoot())
            continue;
        SCOPED_TRACE(row.name);
        switch (row.entry) {
        case Entry::LinkToAFile:
            fs::create_symlink(victim, lock);
            break;
        case Entry::DanglingLink:
            fs::create_symlink(dir.path() / "missing", lock);
            break;
        case Entry::Folder:
            fs::create_directory(lock);
            break;
        case Entry::PrivateFileOfAnotherUser:
            WriteBytes(lock, "");
            ASSERT_TRUE(platform::ChangeOwner(lock.string(), kThirdUser));
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
            break;
        }
        const ChildResult read = RunChild(kProbe, user.As({L"read", file.wstring(), L"s", L"k"}));
        EXPECT_EQ(read.out, "3:old\n") << read.err;
        const ChildResult write =
            RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}));
        EXPECT_EQ(write.out, "0\n") << write.err;
        EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
        EXPECT_EQ(ReadBytes(victim), "precious");
        EXPECT_FALSE(fs::exists(dir.path() / "missing"));
        EXPECT_EQ(EntriesIn(user.home), 2u); // nothing else was made
        fs::remove_all(lock);
    }
    // With a lock file of its own, the same write works.
    const ChildResult write =
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"new"}));
    EXPECT_EQ(write.out, "1\n") << write.err;
    EXPECT_EQ(ReadBytes(file), "[s]\nk=new\n");
}

// A lock file that another user made serves every user who may write the file: it is opened
// for reading and writing, or for reading only where that is all its permissions allow. A lock
// file that root makes for a user's file belongs to that user.
TEST(Faults, LockFileOfAnotherUserIsShared) {
    if (!platform::HasPosixProcessControls())
        GTEST_SKIP() << "lock files are the POSIX form of the named lock";
    if (!platform::RunningAsRoot())
        GTEST_SKIP() << "only root can make files of other users for the test";
    using fs::perms;
    struct Row {
        const char* name;
        perms lock;
        const char* write; // what the write prints
    };
    const Row rows[] = {
        {"read_write", perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec),
         "1\n"},
        {"read_only_for_others",
         perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, "1\n"},
        {"private", perms::owner_read | perms::owner_write, "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path shared = dir.path() / "shared";
        fs::create_directory(shared);
        fs::permissions(shared, perms::all);
        const fs::path file = shared / "test.ini";
        WriteBytes(file, "[s]\nk=old\n");
        fs::permissions(file,
                        perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec));
        const fs::path lock = shared / ".test.ini.lock";
        WriteBytes(lock, "");
        ASSERT_TRUE(platform::ChangeOwner(lock.string(), kNobody));
        fs::permissions(lock, row.lock);
        const std::wstring third = std::to_wstring(kThirdUser);
        const ChildResult write =
            RunChild(kProbe, {L"write", file.wstring(), L"s", L"k", L"new", third});
        EXPECT_EQ(write.out, row.write) << write.err;
        const ChildResult read = RunChild(kProbe, {L"read", file.wstring(), L"s", L"k", third});
        EXPECT_EQ(read.out, std::string(row.write) == "1\n" ? "3:new\n" : "3:old\n") << read.err;
    }
    // Root writes a user's private file first: the user's own writes can open its lock.
    TempDir dir;
    const OtherUser user(dir);
    const fs::path file = user.home / "test.ini";
    WriteBytes(file, "[s]\nk=old\n");
    user.Own(file);
    fs::permissions(file, perms::owner_read | perms::owner_write);
    EXPECT_EQ(Put(file.wstring(), L"s", L"k", L"root"), 1);
    const ChildResult write =
        RunChild(kProbe, user.As({L"write", file.wstring(), L"s", L"k", L"user"}));
    EXPECT_EQ(write.out, "1\n") << write.err;
    EXPECT_EQ(ReadBytes(file), "[s]\nk=user\n");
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
