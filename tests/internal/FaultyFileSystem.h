// A file system for engine tests: the real one, with counts of every step and the power to
// make one chosen step fail, and a settable trust delay.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "platform/os/FileSystem.h"

namespace tarvo_test {

// Passes file operations on to the real file system, but sends each step listed here first through
// one gate, fails(), which counts the call and decides whether it is the one to break. A test arms
// a single fault, runs the code under test, then asks whether the fault happened and how often a
// step was called. Temporary files come back wrapped, so their writes and flushes meet the same
// gate and share its state. Count is no step: it sizes the counter array and has to stay last.
enum class Step : std::size_t {
    Status,
    Read,
    Resolve,
    Lock,
    CreateTemp,
    Write,
    Flush,
    Replace,
    FlushFolder,
    Count
};

class FaultyFileSystem final : public TarvoSDK::os::FileSystem {
public:
    using IoError = TarvoSDK::os::IoError;

    FaultyFileSystem() : real_(TarvoSDK::os::RealFileSystem()) {}

    // The next call of `step` (after `skip` successful ones) fails with `error`.
    void FailNext(Step step, IoError error = IoError::Other, int skip = 0) {
        failing_ = step;
        error_ = error;
        skip_ = skip;
        armed_ = true;
        fired_ = false;
        // Resets what an earlier ThrowNext left, which is why ThrowNext sets the flag only after
        // calling this.
        throws_ = false;
    }
    // The same, but the step throws std::bad_alloc, as running out of memory inside it would.
    void ThrowNext(Step step, int skip = 0) {
        FailNext(step, IoError::Other, skip);
        throws_ = true;
    }
    // Drops a waiting fault but keeps Fired() and the call counts as they are.
    void Clear() { armed_ = false; }
    // True when the fault asked for by FailNext has happened.
    bool Fired() const { return fired_; }
    std::size_t Calls(Step step) const { return calls_[static_cast<std::size_t>(step)]; }
    void ResetCalls() { calls_.fill(0); }
    void SetTrustDelay(TarvoSDK::os::FileTime delay) { trustDelay_ = delay; }

    IoError Status(const std::wstring& path, TarvoSDK::os::StatusDetail detail,
                   TarvoSDK::os::FileStatus& out) override {
        if (fails(Step::Status))
            return error_;
        return real_.Status(path, detail, out);
    }
    IoError ReadFile(const std::wstring& path, std::string& bytes,
                     TarvoSDK::os::FileStatus& status, TarvoSDK::os::FileTime& readStart) override {
        if (fails(Step::Read))
            return error_;
        return real_.ReadFile(path, bytes, status, readStart);
    }
    IoError ResolveTarget(const std::wstring& path, std::wstring& target) override {
        if (fails(Step::Resolve))
            return error_;
        return real_.ResolveTarget(path, target);
    }
    IoError CreateTemporary(const std::wstring& target, const TarvoSDK::os::FileStatus& existing,
                            std::unique_ptr<TarvoSDK::os::TempFile>& out) override {
        if (fails(Step::CreateTemp))
            return error_;
        std::unique_ptr<TarvoSDK::os::TempFile> real;
        const IoError error = real_.CreateTemporary(target, existing, real);
        // The wrapper takes ownership of the real temporary file; on an error, out is left as it
        // was.
        if (error == IoError::None)
            out = std::make_unique<Temp>(*this, std::move(real));
        return error;
    }
    IoError Replace(TarvoSDK::os::TempFile& temp, const std::wstring& target,
                    std::string_view content, std::string_view previous) override {
        if (fails(Step::Replace))
            return error_;
        // The real file system must get its own temporary file, not the wrapper. The unchecked
        // cast requires that temp came from this class's CreateTemporary.
        return real_.Replace(*static_cast<Temp&>(temp).real, target, content, previous);
    }
    IoError FlushFolder(const std::wstring& target) override {
        if (fails(Step::FlushFolder))
            return error_;
        return real_.FlushFolder(target);
    }
    IoError LockWriter(const std::wstring& target, std::uint32_t timeout,
                       TarvoSDK::os::NamedLock& lock) override {
        if (fails(Step::Lock))
            return error_;
        return real_.LockWriter(target, timeout, lock);
    }
    TarvoSDK::os::FileTime Now() override { return real_.Now(); }
    // A negative setting means the real delay; zero counts as a setting and is returned.
    TarvoSDK::os::FileTime TrustDelay() const override {
        return trustDelay_ >= 0 ? trustDelay_ : real_.TrustDelay();
    }

private:
    struct Temp final : TarvoSDK::os::TempFile {
        Temp(FaultyFileSystem& owner, std::unique_ptr<TarvoSDK::os::TempFile> file)
            : fs(owner), real(std::move(file)) {}
        IoError Write(const void* data, std::size_t size) override {
            if (fs.fails(Step::Write))
                return fs.error_;
            return real->Write(data, size);
        }
        IoError Flush() override {
            if (fs.fails(Step::Flush))
                return fs.error_;
            return real->Flush();
        }
        const std::wstring& Path() const override { return real->Path(); }
        // The wrapper refers to the file system that made it and must not outlive it.
        FaultyFileSystem& fs;
        std::unique_ptr<TarvoSDK::os::TempFile> real;
    };

    bool fails(Step step) {
        // Counted before the decision, so a call that fails or throws is in Calls() too.
        ++calls_[static_cast<std::size_t>(step)];
        if (!armed_ || step != failing_)
            return false;
        // With a skip of 2, the first two calls lower it to 1 and 0 and go through; the third
        // fails. Calls of other steps do not use it up.
        if (skip_ > 0) {
            --skip_;
            return false;
        }
        // Disarmed before the throw, so a retry or cleanup calling the same step reaches the real
        // file system.
        armed_ = false;
        fired_ = true;
        if (throws_)
            throw std::bad_alloc();
        return true;
    }

    TarvoSDK::os::FileSystem& real_;
    std::array<std::size_t, static_cast<std::size_t>(Step::Count)> calls_{};
    Step failing_ = Step::Status;
    IoError error_ = IoError::Other;
    int skip_ = 0;
    bool armed_ = false;
    bool fired_ = false;
    bool throws_ = false;
    TarvoSDK::os::FileTime trustDelay_ = -1;
};

} // namespace tarvo_test
