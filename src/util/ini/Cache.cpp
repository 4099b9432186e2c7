#include "util/ini/Cache.h"

#include <vector>

namespace TarvoSDK {
namespace ini {

DocumentCache::Found DocumentCache::Lookup(const std::wstring& path, const os::FileStatus& status) {
    Found found;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end())
        return found;
    Entry& entry = it->second;
    if (entry.trusted && entry.status.SameAs(status)) {
        entry.lastUse = ++clock_;
        found.document = entry.document;
    } else {
        found.stale = entry.document;
        found.staleStatus = entry.status;
    }
    return found;
}

void DocumentCache::Store(const std::wstring& path, std::shared_ptr<const Document> document,
                          const os::FileStatus& status, bool trusted) {
    const std::size_t footprint = document ? document->Footprint() : 0;
    // Documents that leave the cache are freed after the lock is released.
    std::vector<std::shared_ptr<const Document>> released;
    released.reserve(2);
    std::lock_guard<std::mutex> guard(mutex_);
    // What may run out of memory comes first, before anything changes.
    Entry& entry = entries_[path];
    released.push_back(std::move(entry.document));
    bytes_ -= entry.footprint;
    entry.document = std::move(document);
    entry.status = status;
    entry.trusted = trusted;
    entry.lastUse = ++clock_;
    entry.footprint = footprint;
    bytes_ += footprint;
    evict(released);
}

DocumentStorage DocumentCache::TakeStorage(const std::wstring& path,
                                           std::shared_ptr<const Document> held) {
    std::shared_ptr<const Document> entryReference;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = entries_.find(path);
        // References come from the entry (under this lock) or from a holder, so a count of two,
        // the entry and `held`, cannot grow while the lock is held: no one else has it.
        if (it == entries_.end() || it->second.document != held || held.use_count() != 2)
            return {};
        bytes_ -= it->second.footprint;
        entryReference = std::move(it->second.document);
        entries_.erase(it);
    }
    // The count was read without ordering; dropping the entry's reference is an atomic
    // read-modify-write of it (acquire and release), which orders this thread after every
    // holder that dropped its own before, and so after all of its reads of the document.
    entryReference.reset();
    return Document::TakeStorage(std::move(held));
}

bool DocumentCache::Holds(const std::wstring& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.find(path) != entries_.end();
}

bool DocumentCache::HoldsTrusted(const std::wstring& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(path);
    return it != entries_.end() && it->second.trusted;
}

void DocumentCache::Forget(const std::wstring& path) {
    std::shared_ptr<const Document> released;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end())
        return;
    bytes_ -= it->second.footprint;
    released = std::move(it->second.document);
    entries_.erase(it);
}

void DocumentCache::Clear() {
    std::unordered_map<std::wstring, Entry> released;
    std::lock_guard<std::mutex> guard(mutex_);
    released.swap(entries_);
    entries_.max_load_factor(kEntriesPerBucket);
    bytes_ = 0;
}

std::size_t DocumentCache::Size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.size();
}

// Drops the least recently used entries while the cache is over a bound; the newest entry
// always stays, however large.
void DocumentCache::evict(std::vector<std::shared_ptr<const Document>>& released) {
    while (entries_.size() > 1 && (entries_.size() > limits_.files || bytes_ > limits_.bytes)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        released.push_back(std::move(oldest->second.document));
        bytes_ -= oldest->second.footprint;
        entries_.erase(oldest);
    }
}

} // namespace ini
} // namespace TarvoSDK
