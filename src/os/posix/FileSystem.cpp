// POSIX: the INI engine's file operations.
#include "os/RealSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "os/posix/Descriptor.h"
#include "os/posix/Errors.h"
#include "rules/Utf.h"

namespace TarvoSDK {
namespace os {
namespace {

using posix::fromErrno;

// The UTF-8 form of a path, in a buffer of the calling thread, so that a status query of the
// read path allocates nothing.
const char* nativePath(const std::wstring& path) {
    thread_local std::string buffer;
    std::string& out = buffer;
    out.resize(path.size());
    char* to = out.data();
    const wchar_t* from = path.data();
    std::uint32_t high = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A wchar_t, not a narrow char: a negative unit becomes a large value with a high bit.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        const auto c = static_cast<std::uint32_t>(from[i]);
        high |= c;
        to[i] = static_cast<char>(c);
    }
    if (high >= 0x80)
        out = text::WideToUtf8(path);
    // The buffer is the thread's own and outlives the call; the analyzer takes it for a local.
    return out.c_str(); // NOLINT(clang-analyzer-cplusplus.InnerPointer)
}

FileTime nanoseconds(const timespec& t) {
    return static_cast<FileTime>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.exists = true;
    status.regular = S_ISREG(info.st_mode);
    status.hasIdentity = true;
    status.volume = static_cast<std::uint64_t>(info.st_dev);
    status.index = static_cast<std::uint64_t>(info.st_ino);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modified = nanoseconds(info.st_mtim);
    status.changed = nanoseconds(info.st_ctim);
    status.attributes = static_cast<std::uint32_t>(info.st_mode);
    status.links = static_cast<std::uint32_t>(info.st_nlink);
    return status;
}

// True when the content of an open file may have changed between two of its statuses.
bool changedBetween(const struct stat& before, const struct stat& after) {
    return before.st_ino != after.st_ino || before.st_size != after.st_size ||
           nanoseconds(before.st_mtim) != nanoseconds(after.st_mtim) ||
           nanoseconds(before.st_ctim) != nanoseconds(after.st_ctim);
}

// Beyond the file size limit the kernel would end the process with SIGXFSZ; a write that
// would pass it is refused before it starts.
bool exceedsFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           size > limit.rlim_cur;
}

// Writes all of `size` bytes at the descriptor's position.
IoError writeAll(int fd, const char* from, std::size_t size) {
    while (size > 0) {
        const std::size_t piece = size < (1u << 30) ? size : (1u << 30);
        const ssize_t n = ::write(fd, from, piece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fromErrno(errno);
        }
        from += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoError::None;
}

// A flock that could not be had because another holder has it. Other failures (a file system
// without flock) let the operation go on without it.
bool lockedByOther(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK;
    }
    return false;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using posix::Descriptor;

class PosixTempFile final : public TempFile {
public:
    PosixTempFile(int fd, std::wstring path, std::string nativePath)
        : fd_(fd), path_(std::move(path)), native_(std::move(nativePath)) {}

    ~PosixTempFile() override {
        fd_.reset();
        if (!gone_)
            ::unlink(native_.c_str());
    }

    IoError Write(const void* data, std::size_t size) override {
        if (exceedsFileSizeLimit(written_ + size))
            return IoError::TooLarge;
        const IoError error = writeAll(fd_.get(), static_cast<const char*>(data), size);
        if (error == IoError::None)
            written_ += size;
        return error;
    }

    IoError Flush() override {
        if (::fsync(fd_.get()) != 0)
            return fromErrno(errno);
        return IoError::None;
    }

    const std::wstring& Path() const override { return path_; }

    IoError Close() {
        const int fd = fd_.release();
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return fromErrno(errno);
        return IoError::None;
    }

    const std::string& native() const { return native_; }
    void markGone() { gone_ = true; }

private:
    Descriptor fd_;
    std::wstring path_;
    std::string native_;
    std::uint64_t written_ = 0;
    bool gone_ = false;
};

// 64 bits from the kernel's random source. getrandom costs one short system call; a
// std::random_device, which the C++ library may back with the processor's random instruction,
// was measured at some 50 microseconds a name in a virtual machine, a tenth of a flushed put.
std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&bits, sizeof bits, 0);
        if (n == static_cast<ssize_t>(sizeof bits))
            return bits;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // A kernel or sandbox without getrandom: the C++ library's source.
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Twelve characters from the system's random source.
std::string randomSuffix() {
    std::uint64_t bits = randomBits();
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (int i = 0; i < 12; ++i, bits /= 36)
        out.push_back(kDigits[bits % 36]);
    return out;
}

} // namespace

IoError RealSystem::Status(const std::wstring& path, StatusDetail detail, FileStatus& out) {
    out = FileStatus();
    struct stat info {};
    if (path.empty())
        return IoError::None;
    const int result = detail == StatusDetail::NoFollow ? ::lstat(nativePath(path), &info)
                                                        : ::stat(nativePath(path), &info);
    if (result != 0) {
        // No entry can have a name longer than the folder takes: such a name is one that is
        // not there (the journal of a file whose own name nearly fills that length).
        const IoError error = errno == ENAMETOOLONG ? IoError::NotFound : fromErrno(errno);
        return error == IoError::NotFound ? IoError::None : error;
    }
    out = statusOf(info);
    return IoError::None;
}

IoError RealSystem::ReadFile(const std::wstring& path, ReadSharing sharing, std::string& bytes,
                             FileStatus& status, FileTime& readStart) {
    bytes.clear();
    // Non-blocking, so that a FIFO in place of the file cannot hang the open.
    Descriptor fd(::open(nativePath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return fromErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return IoError::NotRegular;
    const bool refuseWriters = sharing == ReadSharing::RefuseWriters;
    // The shared flock keeps this library's in-place rewrites out until the read is done.
    if (refuseWriters && lockedByOther(fd.get(), LOCK_SH))
        return IoError::Busy;
    const struct stat before = info;
    readStart = Now();
    try {
        // Straight into the string, sized for the file and one byte more so that its end
        // shows; a file that grows meanwhile is read on in doubling steps. A read that stops
        // short at the size the status gave has met the end: a change after it shows in the
        // status taken below, so no read of nothing is needed to tell.
        std::size_t used = 0;
        const auto size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
        bytes.resize(size + 1);
        for (;;) {
            if (used == bytes.size())
                bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
            const ssize_t n = ::read(fd.get(), &bytes[used], bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                bytes.resize(used);
                return fromErrno(errno);
            }
            if (n == 0)
                break;
            used += static_cast<std::size_t>(n);
            if (used == size && size != 0 && used < bytes.size())
                break;
        }
        bytes.resize(used);
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        return IoError::TooLarge;
    }
    if (::fstat(fd.get(), &info) != 0)
        return fromErrno(errno);
    // A program that writes the file in place (without this library's lock) wrote while it
    // was read: the bytes may be part old, part new.
    if (refuseWriters && changedBetween(before, info))
        return IoError::Busy;
    status = statusOf(info);
    return IoError::None;
}

IoError RealSystem::ReadFileIfChanged(const std::wstring& path, ReadSharing sharing,
                                      std::string_view known, std::string& bytes, bool& unchanged,
                                      FileStatus& status, FileTime& readStart) {
    // Read whole and compared.
    return System::ReadFileIfChanged(path, sharing, known, bytes, unchanged, status, readStart);
}

IoError RealSystem::ResolveTarget(const std::wstring& path, std::wstring& target) {
    std::string current = text::WideToUtf8(path);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = text::Utf8ToWide(current);
            return IoError::None;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0)
            return fromErrno(errno);
        link.resize(static_cast<std::size_t>(n));
        if (link.empty() || link[0] != '/')
            link = folderOf(current).append("/").append(link);
        current = link;
    }
    return IoError::Other; // a loop of links
}

IoError RealSystem::CreateTemporary(const std::wstring& target, const FileStatus& existing,
                                    std::unique_ptr<TempFile>& out) {
    out.reset();
    const std::string native = text::WideToUtf8(target);
    if (existing.exists) {
        // A file that may not be written stays as it is, even for a user (root) whom the
        // permissions would not stop.
        if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 ||
            (existing.attributes & 0222) == 0)
            return IoError::AccessDenied;
    }
    const std::string folder = folderOf(native);
    const std::string base = folder + "/." + leafOf(native) + ".tmp-";
    const mode_t mode = existing.exists ? 0600 : 0666; // new files: 0666 less the umask
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string name = base + randomSuffix();
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return fromErrno(errno);
        }
        auto temp = std::make_unique<PosixTempFile>(fd, text::Utf8ToWide(name), name);
        if (existing.exists) {
            // The new file keeps the owner (where allowed) and the permissions of the old.
            struct stat info {};
            if (::stat(native.c_str(), &info) == 0) {
                if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
                    (void)!::fchown(fd, info.st_uid, info.st_gid);
                if (::fchmod(fd, info.st_mode & 07777) != 0)
                    return fromErrno(errno);
            }
        }
        out = std::move(temp);
        return IoError::None;
    }
    return IoError::Other;
}

IoError RealSystem::Replace(TempFile& temp, const std::wstring& target) {
    auto& file = static_cast<PosixTempFile&>(temp);
    if (const IoError error = file.Close(); error != IoError::None)
        return error;
    if (::rename(file.native().c_str(), text::WideToUtf8(target).c_str()) != 0)
        return fromErrno(errno);
    file.markGone();
    return IoError::None;
}

IoError RealSystem::RewriteInPlace(const std::wstring& target, std::string_view content) {
    if (exceedsFileSizeLimit(content.size()))
        return IoError::TooLarge;
    Descriptor fd(::open(text::WideToUtf8(target).c_str(),
                         O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return fromErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return IoError::NotRegular;
    // Readers of this library hold a shared flock while they read.
    if (lockedByOther(fd.get(), LOCK_EX))
        return IoError::Busy;
    if (const IoError error = writeAll(fd.get(), content.data(), content.size());
        error != IoError::None)
        return error;
    if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0 || ::fsync(fd.get()) != 0)
        return fromErrno(errno);
    return IoError::None;
}

IoError RealSystem::Remove(const std::wstring& path) {
    if (::unlink(text::WideToUtf8(path).c_str()) != 0 && errno != ENOENT)
        return fromErrno(errno);
    return IoError::None;
}

std::size_t RealSystem::RemoveTemporaries(const std::wstring& target) {
    const std::string native = text::WideToUtf8(target);
    const std::string prefix = "." + leafOf(native) + ".tmp-";
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folderOf(native).c_str()),
                                                     ::closedir);
    if (!folder)
        return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            IsTemporarySuffix(name.substr(prefix.size())) &&
            ::unlinkat(::dirfd(folder.get()), entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

IoError RealSystem::FlushFolder(const std::wstring& target) {
    Descriptor folder(
        ::open(folderOf(text::WideToUtf8(target)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0)
        return fromErrno(errno);
    return IoError::None;
}

FileTime RealSystem::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// File times come from a clock that may lag the real-time clock by a scheduler tick, and
// some file systems (FAT, network shares) keep only seconds or two-second steps.
FileTime RealSystem::TrustDelay() const {
    return 2100000000;
}

} // namespace os
} // namespace TarvoSDK
