#include "util/ini/Cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace TarvoSDK {
namespace ini {

namespace {

// A tag that tells most paths apart at little cost: their length and last characters, where
// the paths of one folder differ.
std::uint64_t tagOf(std::wstring_view path) {
    constexpr std::size_t kTail = 8;
    std::uint64_t tag = path.size();
    for (std::size_t i = path.size() > kTail ? path.size() - kTail : 0; i < path.size(); ++i)
        tag = (tag * 0x100000001B3ull) ^ static_cast<std::uint32_t>(path[i]);
    return tag;
}

} // namespace

DocumentCache::PathKey::PathKey(std::wstring_view path, std::uint64_t tag) : tag_(tag) {
    // A byte a character, in one pass that also tells whether any character is beyond ASCII.
    units_.resize(path.size());
    char* const to = units_.data();
    std::uint32_t high = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A wchar_t compared as a code unit (a negative one is not ASCII), not a narrow char.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        const auto c = static_cast<std::uint32_t>(path[i]);
        high |= c;
        to[i] = static_cast<char>(c);
    }
    if (high >= 0x80) {
        wide_ = true;
        units_.resize(path.size() * sizeof(wchar_t));
        std::memcpy(units_.data(), path.data(), units_.size());
    }
}

bool DocumentCache::PathKey::Is(std::wstring_view path, std::uint64_t tag) const {
    if (tag != tag_)
        return false;
    if (wide_)
        return units_.size() == path.size() * sizeof(wchar_t) &&
               std::memcmp(units_.data(), path.data(), units_.size()) == 0;
    if (units_.size() != path.size())
        return false;
    // Every character compared, without a branch in the loop, so that it runs on vectors.
    const char* const from = units_.data();
    std::uint32_t difference = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        difference |= static_cast<std::uint32_t>(path[i]) ^ static_cast<unsigned char>(from[i]);
    return difference == 0;
}

DocumentCache::Entry* DocumentCache::find(std::wstring_view path, std::uint64_t tag) {
    for (Entry& entry : entries_)
        if (entry.key.Is(path, tag))
            return &entry;
    return nullptr;
}

const DocumentCache::Entry* DocumentCache::find(std::wstring_view path, std::uint64_t tag) const {
    for (const Entry& entry : entries_)
        if (entry.key.Is(path, tag))
            return &entry;
    return nullptr;
}

DocumentCache::Found DocumentCache::Lookup(const std::wstring& path, const os::FileStatus& status) {
    return Peek(path).For(status);
}

void DocumentCache::Store(const std::wstring& path, std::shared_ptr<const Document> document,
                          const os::FileStatus& status, bool trusted) {
    const std::size_t footprint = document ? document->Footprint() : 0;
    // Documents that leave the cache are freed after the lock is released.
    std::vector<std::shared_ptr<const Document>> released;
    released.reserve(2);
    const std::uint64_t tag = tagOf(path);
    std::lock_guard<std::mutex> guard(mutex_);
    // What may run out of memory comes first, before anything changes.
    Entry* entry = find(path, tag);
    if (!entry)
        entry = &entries_.emplace_back(path, tag);
    released.push_back(std::move(entry->document));
    bytes_ -= entry->footprint;
    entry->document = std::move(document);
    entry->status = status;
    entry->trusted = trusted;
    entry->lastUse = ++clock_;
    entry->footprint = footprint;
    bytes_ += footprint;
    evict(released);
}

DocumentCache::Found DocumentCache::Held::For(const os::FileStatus& current) const {
    Found found;
    if (trusted && status.SameAs(current)) {
        found.document = document;
    } else {
        found.stale = document;
        found.staleStatus = status;
    }
    return found;
}

DocumentStorage DocumentCache::TakeStorage(const std::wstring& path,
                                           std::shared_ptr<const Document> held) {
    std::shared_ptr<const Document> entryReference;
    const std::uint64_t tag = tagOf(path);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Entry* entry = find(path, tag);
        // References come from the entry (under this lock) or from a holder, so a count of two,
        // the entry and `held`, cannot grow while the lock is held: no one else has it.
        if (!entry || entry->document != held || held.use_count() != 2)
            return {};
        bytes_ -= entry->footprint;
        entryReference = std::move(entry->document);
        entries_.erase(entries_.begin() + (entry - entries_.data()));
    }
    // The count was read without ordering; dropping the entry's reference is an atomic
    // read-modify-write of it (acquire and release), which orders this thread after every
    // holder that dropped its own before, and so after all of its reads of the document.
    entryReference.reset();
    return Document::TakeStorage(std::move(held));
}

DocumentCache::Held DocumentCache::Peek(const std::wstring& path) {
    Held held;
    const std::uint64_t tag = tagOf(path);
    std::lock_guard<std::mutex> guard(mutex_);
    Entry* entry = find(path, tag);
    if (!entry)
        return held;
    entry->lastUse = ++clock_;
    held.present = true;
    held.trusted = entry->trusted;
    held.document = entry->document;
    held.status = entry->status;
    return held;
}

void DocumentCache::Forget(const std::wstring& path) {
    std::shared_ptr<const Document> released;
    std::lock_guard<std::mutex> guard(mutex_);
    Entry* entry = find(path, tagOf(path));
    if (!entry)
        return;
    bytes_ -= entry->footprint;
    released = std::move(entry->document);
    entries_.erase(entries_.begin() + (entry - entries_.data()));
}

void DocumentCache::Clear() {
    std::vector<Entry> released;
    std::lock_guard<std::mutex> guard(mutex_);
    released.swap(entries_);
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
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        released.push_back(std::move(oldest->document));
        bytes_ -= oldest->footprint;
        entries_.erase(oldest);
    }
}

} // namespace ini
} // namespace TarvoSDK
