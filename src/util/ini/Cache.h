// The process-wide cache of parsed files: bounded, thread-safe, keyed by the path as callers
// give it. Each entry remembers the file status it was read with, so that one status query
// tells whether it still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
    explicit DocumentCache(CacheLimits limits = {}) : limits_(limits) {}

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

    // The entry of `path` as it stands, looked up once for a call that queries the file's
    // status in between: a document read with a status equal to the one queried after this
    // still is the file's content, even if another thread stored a newer entry meanwhile.
    struct Held {
        bool present = false;
        bool trusted = false;
        std::shared_ptr<const Document> document;
        os::FileStatus status;
        // What Lookup would find for `current`.
        Found For(const os::FileStatus& current) const;
    };
    Held Peek(const std::wstring& path);

    // The storage of `held` (a Found::stale of `path`), for the parse of the file's new
    // content, when no one but the entry holds it besides: a reader, a snapshot or another
    // thread's call keeps it whole. The entry goes with it (its successor is stored after the
    // parse); otherwise the entry stays and the storage is empty.
    DocumentStorage TakeStorage(const std::wstring& path, std::shared_ptr<const Document> held);

    void Forget(const std::wstring& path);
    void Clear();
    std::size_t Size() const;

private:
    // A path as the key of an entry: a byte a character when every character is ASCII (as most
    // paths are), else its wide characters; with a tag of the path, compared first.
    class PathKey {
    public:
        PathKey(std::wstring_view path, std::uint64_t tag);
        bool Is(std::wstring_view path, std::uint64_t tag) const;

    private:
        std::string units_;
        std::uint64_t tag_ = 0;
        bool wide_ = false;
    };
    struct Entry {
        Entry(std::wstring_view path, std::uint64_t tag) : key(path, tag) {}
        PathKey key;
        std::shared_ptr<const Document> document;
        os::FileStatus status;
        bool trusted = false;
        std::uint64_t lastUse = 0;
        std::size_t footprint = 0;
    };
    // A process mostly uses a few files: the entries are searched in turn by their tags, the
    // cache's bound keeping the search short; no table of buckets beside them.
    Entry* find(std::wstring_view path, std::uint64_t tag);
    const Entry* find(std::wstring_view path, std::uint64_t tag) const;
    void evict(std::vector<std::shared_ptr<const Document>>& released);

    CacheLimits limits_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace ini
} // namespace TarvoSDK
