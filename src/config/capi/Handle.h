// What a tarvo_settings handle is: a manager of its own on exactly one file, the reads that the
// interface needs in one engine call each, and the lock that serialises the handle's calls.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/ConfigManager.h"
#include "tarvo/tarvo.h"
#include "tarvoutil/ProfileBatch.h"

namespace tarvo_capi {

// A manager whose INI file is exactly the path given (the rule that ConfigManager offers to
// derived classes), never a name in the default folder.
class ManagerOnPath : public ConfigManager {
public:
    explicit ManagerOnPath(const std::wstring& path);
    // Drops the cache of section names, so that the next sectionExists reads the file again and
    // sees sections that others added or removed.
    void forgetSectionNames();
};

} // namespace tarvo_capi

// Every operation runs with `lock` held (through Use); the manager's current section is set by
// each call that needs one. A handle is a file, or a view of one: a batch (its writes are
// collected for tarvo_commit), a snapshot (its reads come from one version of the file, its
// writes are refused), or the view of an update (the engine sends the thread's calls on the
// file to the update while its function runs).
struct tarvo_settings {
    enum class Kind { File, Batch, Snapshot, UpdateView };

    explicit tarvo_settings(const std::wstring& path, Kind kind = Kind::File);

    // The handle's lock, and the handle's view made active on this thread, for one call.
    class Use {
    public:
        explicit Use(tarvo_settings& settings);
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        std::lock_guard<std::mutex> hold_;
        std::optional<TarvoSDK::Util::ProfileBatch::Collecting> collecting_;
        std::optional<TarvoSDK::Util::ProfileSnapshot::Reading> reading_;
    };

    // The file's path, as the engine names it.
    const wchar_t* path() { return manager.getIniFile(); }

    // The stored text of `key` in `section`; nullopt when the file, the section or the key is
    // missing. One read: an empty value and a missing key are told apart by the engine's
    // fallback, a text that no value can hold.
    std::optional<std::wstring> value(const std::wstring& section, const std::wstring& key);

    // The file's section names, and the key names of a section, in file order, each name once
    // (case folded as the engine folds it). One read each.
    std::vector<std::wstring> sectionNames();
    std::vector<std::wstring> keyNames(const std::wstring& section);

    bool hasSection(const std::wstring& section);
    bool hasKey(const std::wstring& section, const std::wstring& key);

    // The manager, with `section` as its current section.
    ConfigManager& in(const std::wstring& section);

    std::mutex lock;
    tarvo_capi::ManagerOnPath manager;
    Kind kind;
    std::unique_ptr<TarvoSDK::Util::ProfileBatch> batch;       // Kind::Batch
    std::unique_ptr<TarvoSDK::Util::ProfileSnapshot> snapshot; // Kind::Snapshot
    // A write of the batch was refused: its commit writes nothing.
    std::atomic<bool> refusedWrite{false};
};
