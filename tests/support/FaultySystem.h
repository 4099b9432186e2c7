// A system for tests: the real one (or another), with counts of every step, the power to make
// chosen steps fail or to end the process in the middle of one (as a killed writer ends), and
// a settable trust delay. Engine tests pass it to an engine of their own; tests of the
// libraries put it in place of the system that the libraries use (os::ScopedSystem, or
// tarvoutil/SystemTesting.h from outside tarvoutil).
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "os/SystemWrapper.h"

namespace tarvo_test {

enum class Step : std::size_t {
    Status,
    Read,          // of the file itself, refusing writers
    SharedRead,    // of the file itself, allowing writers
    ReadJournal,   // of a journal (a path that ends in ".journal")
    JournalStatus, // a status query of a journal's name
    Resolve,
    Lock,
    CreateTemp,
    Write,
    Flush,
    Replace,
    FlushFolder,
    Rewrite,
    Remove,
    Rename, // of one file to another (the validation's), not the rename of a replace
    Count
};

// The exit code of a process that DieAt ended.
constexpr int kDiedExitCode = 86;

class FaultySystem final : public TarvoSDK::os::SystemWrapper {
public:
    using IoError = TarvoSDK::os::IoError;

    // Over `target`: by default the real system of this program's own OS layer.
    explicit FaultySystem(TarvoSDK::os::System& target = TarvoSDK::os::Real())
        : SystemWrapper(target), real_(target) {}

    // The next `times` calls of `step` (after `skip` other calls of it) fail with `error`;
    // `times` < 0: every call from then on. Faults add up until Clear.
    void FailNext(Step step, IoError error = IoError::Other, int skip = 0, int times = 1) {
        faults_.push_back(Fault{step, error, skip, times, false});
        fired_ = false;
    }
    // The same, but the step throws std::bad_alloc, as running out of memory inside it would.
    void ThrowNext(Step step, int skip = 0) {
        faults_.push_back(Fault{step, IoError::Other, skip, 1, true});
        fired_ = false;
    }
    // As when another program holds the file open without delete sharing (Windows): the next
    // rename over it is refused.
    void RefuseRename() { FailNext(Step::Replace, IoError::Busy); }
    void Clear() { faults_.clear(); }
    // True when a fault asked for by FailNext has happened.
    bool Fired() const { return fired_; }

    // The process ends (with kDiedExitCode) at the call of `step` that follows `skip` others.
    // For Write and Rewrite it first writes the first `cut` bytes of what that call would
    // write (Rewrite: over the file, which keeps its length), as a writer killed in the middle
    // of the call leaves it.
    void DieAt(Step step, int skip = 0, std::size_t cut = 0) {
        dying_ = step;
        dieSkip_ = skip;
        cut_ = cut;
        dieArmed_ = true;
    }

    std::size_t Calls(Step step) const { return calls_[static_cast<std::size_t>(step)]; }
    void ResetCalls() { calls_.fill(0); }
    void SetTrustDelay(TarvoSDK::os::FileTime delay) { trustDelay_ = delay; }
    // Called before every read of a file itself (not of a journal), with the number of such
    // reads before it, as another program acting between two reads.
    void BeforeRead(std::function<void(std::size_t)> hook) { beforeRead_ = std::move(hook); }

    IoError Status(const std::wstring& path, TarvoSDK::os::StatusDetail detail,
                   TarvoSDK::os::FileStatus& out) override {
        if (fails(isJournal(path) ? Step::JournalStatus : Step::Status))
            return error_;
        return real_.Status(path, detail, out);
    }
    IoError ReadFile(const std::wstring& path, TarvoSDK::os::ReadSharing sharing,
                     std::string& bytes, TarvoSDK::os::FileStatus& status,
                     TarvoSDK::os::FileTime& readStart) override {
        const bool journal = isJournal(path);
        if (!journal && beforeRead_)
            beforeRead_(reads_++);
        const Step step = journal                                               ? Step::ReadJournal
                          : sharing == TarvoSDK::os::ReadSharing::RefuseWriters ? Step::Read
                                                                                : Step::SharedRead;
        if (fails(step))
            return error_;
        return real_.ReadFile(path, sharing, bytes, status, readStart);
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
        if (error == IoError::None)
            out = std::make_unique<Temp>(*this, std::move(real));
        return error;
    }
    IoError Replace(TarvoSDK::os::TempFile& temp, const std::wstring& target) override {
        if (fails(Step::Replace))
            return error_;
        return real_.Replace(*static_cast<Temp&>(temp).real, target);
    }
    IoError RewriteInPlace(const std::wstring& target, std::string_view content) override {
        if (dies(Step::Rewrite)) {
            std::fstream file(std::filesystem::path(target),
                              std::ios::binary | std::ios::in | std::ios::out);
            file.write(content.data(),
                       static_cast<std::streamsize>(cut_ < content.size() ? cut_ : content.size()));
            file.close();
            std::_Exit(kDiedExitCode);
        }
        if (fails(Step::Rewrite))
            return error_;
        return real_.RewriteInPlace(target, content);
    }
    IoError Remove(const std::wstring& path) override {
        if (fails(Step::Remove))
            return error_;
        return real_.Remove(path);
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
    TarvoSDK::os::FileTime TrustDelay() const override {
        return trustDelay_ >= 0 ? trustDelay_ : real_.TrustDelay();
    }
    IoError Rename(const std::wstring& from, const std::wstring& to) override {
        if (fails(Step::Rename))
            return error_;
        return real_.Rename(from, to);
    }

private:
    struct Temp final : TarvoSDK::os::TempFile {
        Temp(FaultySystem& owner, std::unique_ptr<TarvoSDK::os::TempFile> file)
            : fs(owner), real(std::move(file)) {}
        IoError Write(const void* data, std::size_t size) override {
            if (fs.dies(Step::Write)) {
                real->Write(data, fs.cut_ < size ? fs.cut_ : size);
                std::_Exit(kDiedExitCode);
            }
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
        FaultySystem& fs;
        std::unique_ptr<TarvoSDK::os::TempFile> real;
    };

    // Ends the process here when DieAt asked for it (other than for Write and Rewrite, whose
    // callers end it after their partial write).
    bool dies(Step step) {
        if (!dieArmed_ || step != dying_)
            return false;
        if (dieSkip_ > 0) {
            --dieSkip_;
            return false;
        }
        if (step != Step::Write && step != Step::Rewrite)
            std::_Exit(kDiedExitCode);
        return true;
    }

    static bool isJournal(const std::wstring& path) {
        const std::wstring_view suffix = L".journal";
        return path.size() >= suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    // True when this call of `step` fails; error_ is then its error.
    bool fails(Step step) {
        ++calls_[static_cast<std::size_t>(step)];
        if (step != Step::Write && step != Step::Rewrite)
            dies(step);
        bool failing = false;
        bool throws = false;
        for (Fault& fault : faults_) {
            if (fault.step != step || fault.times == 0)
                continue;
            if (fault.skip > 0) {
                --fault.skip;
            } else if (!failing) {
                failing = true;
                throws = fault.throws;
                error_ = fault.error;
                if (fault.times > 0)
                    --fault.times;
            }
        }
        fired_ = fired_ || failing;
        if (throws)
            throw std::bad_alloc();
        return failing;
    }

    struct Fault {
        Step step;
        IoError error;
        int skip;
        int times;
        bool throws; // std::bad_alloc in place of the error
    };

    TarvoSDK::os::System& real_;
    std::array<std::size_t, static_cast<std::size_t>(Step::Count)> calls_{};
    std::vector<Fault> faults_;
    IoError error_ = IoError::Other;
    bool fired_ = false;
    Step dying_ = Step::Status;
    int dieSkip_ = 0;
    std::size_t cut_ = 0;
    bool dieArmed_ = false;
    TarvoSDK::os::FileTime trustDelay_ = -1;
    std::function<void(std::size_t)> beforeRead_;
    std::size_t reads_ = 0;
};

} // namespace tarvo_test
