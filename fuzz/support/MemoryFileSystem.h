// Files in memory for the engine's fuzz target: every step succeeds at once, so that an input
// costs no system call and only the engine's own logic is exercised. The clock advances by a
// second at every question, so every read is trusted and the cache is used.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "os/SystemWrapper.h"

namespace tarvo_fuzz {

// The file services in memory; every other service of the system is the real one.
class MemoryFileSystem final : public TarvoSDK::os::SystemWrapper {
public:
    MemoryFileSystem() : SystemWrapper(TarvoSDK::os::Real()) {}

    using IoError = TarvoSDK::os::IoError;
    using FileStatus = TarvoSDK::os::FileStatus;

    void Set(const std::wstring& path, std::string bytes) {
        File& file = files_[path];
        file.bytes = std::move(bytes);
        file.index = ++nextIndex_;
        file.modified = ++clock_;
    }
    // The bytes of a file, or null when it does not exist.
    const std::string* Get(const std::wstring& path) const {
        const auto it = files_.find(path);
        return it == files_.end() ? nullptr : &it->second.bytes;
    }

    IoError Status(const std::wstring& path, TarvoSDK::os::StatusDetail, FileStatus& out) override {
        out = FileStatus();
        const auto it = files_.find(path);
        if (it != files_.end())
            out = statusOf(it->second);
        return IoError::None;
    }
    IoError ReadFile(const std::wstring& path, TarvoSDK::os::ReadSharing, std::string& bytes,
                     FileStatus& status, TarvoSDK::os::FileTime& readStart) override {
        const auto it = files_.find(path);
        if (it == files_.end())
            return IoError::NotFound;
        readStart = Now();
        bytes = it->second.bytes;
        status = statusOf(it->second);
        return IoError::None;
    }
    IoError ResolveTarget(const std::wstring& path, std::wstring& target) override {
        target = path;
        return IoError::None;
    }
    IoError CreateTemporary(const std::wstring&, const FileStatus&,
                            std::unique_ptr<TarvoSDK::os::TempFile>& out) override {
        out = std::make_unique<Temp>();
        return IoError::None;
    }
    IoError Replace(TarvoSDK::os::TempFile& temp, const std::wstring& target) override {
        Set(target, static_cast<Temp&>(temp).bytes);
        return IoError::None;
    }
    IoError RewriteInPlace(const std::wstring& target, std::string_view content) override {
        const auto it = files_.find(target);
        if (it == files_.end())
            return IoError::NotFound;
        it->second.bytes.assign(content);
        it->second.modified = ++clock_;
        return IoError::None;
    }
    IoError Remove(const std::wstring& path) override {
        files_.erase(path);
        return IoError::None;
    }
    std::size_t RemoveTemporaries(const std::wstring&) override { return 0; }
    IoError FlushFolder(const std::wstring&) override { return IoError::None; }
    // One thread, one process: no lock is needed.
    IoError LockWriter(const std::wstring&, std::uint32_t, TarvoSDK::os::NamedLock&) override {
        return IoError::None;
    }
    TarvoSDK::os::FileTime Now() override { return clock_ += kSecond; }
    TarvoSDK::os::FileTime TrustDelay() const override { return kSecond / 2; }

private:
    static constexpr TarvoSDK::os::FileTime kSecond = 1000000000;

    struct File {
        std::string bytes;
        std::uint64_t index = 0;
        TarvoSDK::os::FileTime modified = 0;
    };
    struct Temp final : TarvoSDK::os::TempFile {
        IoError Write(const void* data, std::size_t size) override {
            bytes.append(static_cast<const char*>(data), size);
            return IoError::None;
        }
        IoError Flush() override { return IoError::None; }
        const std::wstring& Path() const override { return path; }
        std::string bytes;
        std::wstring path = L"(memory)";
    };

    static FileStatus statusOf(const File& file) {
        FileStatus status;
        status.exists = status.regular = status.hasIdentity = true;
        status.volume = 1;
        status.index = file.index;
        status.size = file.bytes.size();
        status.modified = status.changed = file.modified;
        status.links = 1;
        return status;
    }

    std::map<std::wstring, File> files_;
    std::uint64_t nextIndex_ = 0;
    TarvoSDK::os::FileTime clock_ = 0;
};

} // namespace tarvo_fuzz
