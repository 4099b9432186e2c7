// The process-wide cache of parsed files: bounded, thread-safe, keyed by the path as callers
// give it. Each entry remembers the file status it was read with, so that one status query
// tells whether it still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/Files.h"
#include "util/ini/Document.h"

namespace TarvoSDK {
namespace ini {

struct CacheLimits {
    std::size_t files = 64;
    std::size_t bytes = 64u << 20; // documents' memory
};

class DocumentCache {
public:
    explicit DocumentCache(CacheLimits limits = {}) : limits_(limits) {
        entries_.max_load_factor(kEntriesPerBucket);
    }

    struct Found {
        std::shared_ptr<const Document> document; // set when the entry is valid for `status`
        std::shared_ptr<const Document> stale;    // otherwise the entry's document, if any
        os::FileStatus staleStatus;               // and the status it was read with
    };

    // The document of `path` if its entry was read with a status equal to `status` and that
    // read can be trusted (see Store).
    Found Lookup(const std::wstring& path, const os::FileStatus& status);

    // Records `document` as the content of `path` when it had `status`. `trusted` says that
    // the content was read long enough after the file's last modification that any later
    // change shows in its status.
    void Store(const std::wstring& path, std::shared_ptr<const Document> document,
               const os::FileStatus& status, bool trusted);

    // The storage of `held` (a Found::stale of `path`), for the parse of the file's new
    // content, when no one but the entry holds it besides: a reader, a snapshot or another
    // thread's call keeps it whole. The entry goes with it (its successor is stored after the
    // parse); otherwise the entry stays and the storage is empty.
    DocumentStorage TakeStorage(const std::wstring& path, std::shared_ptr<const Document> held);

    // True when `path` has an entry, trusted or not.
    bool Holds(const std::wstring& path) const;
    // True when `path` has an entry whose read can be trusted (whatever its status).
    bool HoldsTrusted(const std::wstring& path) const;

    void Forget(const std::wstring& path);
    void Clear();
    std::size_t Size() const;

private:
    struct Entry {
        std::shared_ptr<const Document> document;
        os::FileStatus status;
        bool trusted = false;
        std::uint64_t lastUse = 0;
        std::size_t footprint = 0;
    };
    void evict(std::vector<std::shared_ptr<const Document>>& released);

    // A process mostly uses a few files: up to this many share one bucket, so that the table
    // of a few entries needs no bucket array of its own (the entries keep their hashes, so a
    // lookup compares a path only on a matching hash).
    static constexpr float kEntriesPerBucket = 8.0f;

    CacheLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::wstring, Entry> entries_;
    std::uint64_t clock_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace ini
} // namespace TarvoSDK
