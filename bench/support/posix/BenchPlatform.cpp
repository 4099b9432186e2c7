// POSIX: benchmark baselines.
#include "bench/support/BenchPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "rules/Utf.h"

namespace tarvo_bench {
namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // A negative number means that the open failed or that close() has already run.
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false when the close reports an error.
    bool close() {
        // Cleared before the system call, so the destructor cannot close the same number twice,
        // even after an error.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take only part of the data, so the rest is offered again: of 10 bytes with 4 taken, 6
// remain.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

StatCall::StatCall(const std::wstring& path)
    : wide_(path), native_(TarvoSDK::text::WideToUtf8(path)) {}

bool StatCall::operator()() const {
    struct stat info {};
    return ::stat(native_.c_str(), &info) == 0;
}

long long ReadFileBytes(const std::wstring& path) {
    const Descriptor fd(::open(TarvoSDK::text::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return -1;
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::unique_ptr<char[]> bytes(new char[size]); // uninitialised: read fills it
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd.get(), bytes.get() + used, size - used);
        // 0 before size is reached means that the file became shorter meanwhile; an empty file
        // skips the loop and gives 0.
        if (n <= 0)
            return -1;
        used += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(used);
}

bool ReplaceDurably(const std::wstring& path, const std::string& bytes) {
    const std::string target = TarvoSDK::text::WideToUtf8(path);
    const std::string temporary = target + ".floor-tmp";
    // data/a.ini gives the folder data/, /a.ini gives / and a bare a.ini gives the current folder.
    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    Descriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0)
        return false;
    // The order matters: the data is flushed before the rename, so that after a crash the name
    // does not lead to incomplete content. The first failing step skips the rest, and the
    // temporary file is removed.
    if (!WriteAll(file.get(), bytes.data(), bytes.size()) || ::fsync(file.get()) != 0 ||
        !file.close() || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new content is in place by now, so false from here on means only that the rename may not
    // be on the disk.
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.get() >= 0 && ::fsync(directory.get()) == 0;
}

void FlushFileSystems() {
    ::sync();
}

bool SystemProfileAvailable() {
    return false;
}
// Leaves the buffer untouched, so its content means nothing unless SystemProfileAvailable is true.
unsigned long SystemGetString(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*,
                              unsigned long, const wchar_t*) {
    return 0;
}
int SystemWriteString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return 0;
}

} // namespace tarvo_bench
