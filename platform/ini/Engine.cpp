#include "platform/ini/Engine.h"

#include "platform/ini/CurrentContent.h"
#include "platform/ini/Edit.h"
#include "platform/ini/InputRules.h"
#include "platform/ini/NameList.h"
#include "platform/ini/ValueTokens.h"
#include "platform/ini/WritePath.h"

namespace TarvoSDK {
namespace ini {
namespace {

// Per-thread buffers of the read path, so that a warm read allocates nothing.
struct ReadScratch {
    std::wstring path;
    std::wstring line;
    std::wstring list;
};

ReadScratch& readScratch() {
    thread_local ReadScratch scratch;
    return scratch;
}

struct BufferSink {
    wchar_t* buffer;
    ULong size;
    ULong Value(std::wstring_view text) const { return CopyValue(text, buffer, size); }
    ULong List(std::wstring_view text) const { return CopyList(text, buffer, size); }
};

struct ArraySink {
    Array<wchar_t>& buffer;
    ULong Value(std::wstring_view text) { return CopyValue(text, buffer); }
    ULong List(std::wstring_view text) { return CopyList(text, buffer); }
};

bool isReadable(LineKind kind) { return kind == LineKind::Entry || kind == LineKind::Hidden; }

} // namespace

Engine::Engine(os::FileSystem& files, EngineOptions options, os::TextConventions conventions)
    : files_(files), options_(options), conventions_(conventions), cache_(options.cache) {}

Engine& Engine::Instance() {
    static Engine engine(os::RealFileSystem());
    return engine;
}

void Engine::ResetForTesting() { cache_.Clear(); }

EngineCounters Engine::Counters() const {
    EngineCounters counters;
    counters.loads = loads_.load();
    counters.parses = parses_.load();
    counters.writes = writes_.load();
    return counters;
}

ULong Engine::Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   wchar_t* buffer, // NOLINT(readability-non-const-parameter): written by the sink
                   ULong size, const wchar_t* file) {
    if (!buffer || size == 0)
        return 0;
    BufferSink sink{buffer, size};
    return read(section, key, defaultValue, file, sink);
}

ULong Engine::Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   Array<wchar_t>& buffer, const wchar_t* file) {
    ArraySink sink{buffer};
    return read(section, key, defaultValue, file, sink);
}

template <typename Sink>
ULong Engine::read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   const wchar_t* file, Sink& sink) {
    ReadScratch& scratch = readScratch();
    std::shared_ptr<const Document> document;
    if (file && *file) {
        scratch.path.assign(file);
        document = snapshot(scratch.path);
    }
    if (!section)
        return sink.List(document ? std::wstring_view(document->SectionList())
                                  : std::wstring_view());
    const std::uint32_t found =
        document ? document->FindSection(NameArgument(section)) : kNotFound;
    if (!key) {
        scratch.list.clear();
        if (found != kNotFound)
            KeyNames(*document, found, scratch.list);
        return sink.List(scratch.list);
    }
    if (found != kNotFound) {
        const std::uint32_t line = document->FindKey(found, NameArgument(key), scratch.line);
        if (line != kNotFound && isReadable(document->Lines()[line].kind)) {
            const std::wstring_view value = document->ValueOf(line, scratch.line);
            if (TokensEnabled()) {
                std::wstring expanded(value);
                if (ExpandValue(file, expanded))
                    return sink.Value(expanded);
            }
            return sink.Value(value);
        }
    }
    return sink.Value(DefaultArgument(defaultValue));
}

std::shared_ptr<const Document> Engine::snapshot(const std::wstring& path) {
    os::FileStatus status;
    if (files_.Status(path, os::StatusDetail::Quick, status) != os::IoError::None ||
        !status.exists || !status.regular) {
        if (!status.exists)
            cache_.Forget(path);
        return nullptr;
    }
    const DocumentCache::Found found = cache_.Lookup(path, status);
    if (found.document)
        return found.document;
    return load(path, path, found, status, Purpose::Read);
}

std::shared_ptr<const Document> Engine::load(const std::wstring& path, const std::wstring& target,
                                             const DocumentCache::Found& found,
                                             os::FileStatus& status, Purpose purpose) {
    CurrentContent current;
    os::IoError error = ReadCurrentContent(
        files_, gate_, target, found.stale ? &found.staleStatus : nullptr,
        purpose == Purpose::Write ? Caution::ShrunkOrEmpty : Caution::Shrunk, patience(), current);
    if (error == os::IoError::Busy) {
        // Another program had the file open for writing all the while. A write never builds
        // on what could be read now.
        if (purpose == Purpose::Write)
            return nullptr;
        // A file that did not change all that time is held, not written: it is read with the
        // holder's writes allowed. One that changed is being written: the last version read
        // answers, if there is one.
        os::FileStatus now;
        const bool unchanged =
            files_.Status(target, os::StatusDetail::Quick, now) == os::IoError::None &&
            now.SameAs(status);
        if (!unchanged && found.stale)
            return found.stale;
        const ReplaceGate::Read reading(gate_);
        error = files_.ReadFile(target, os::ReadSharing::AllowWriters, current.bytes,
                                current.status, current.readStart);
    }
    if (error != os::IoError::None) {
        cache_.Forget(path);
        return nullptr;
    }
    ++loads_;
    status = current.status;
    // A change in the same tick as the last modification may not show in the status: trust
    // the content only once it was read clearly after that modification. A journal's content
    // is trusted never: the file changes again when its rewrite is finished.
    const bool trusted =
        !current.fromJournal && current.readStart - status.modified >= files_.TrustDelay();
    std::shared_ptr<const Document> document;
    if (found.stale && found.stale->Bytes() == current.bytes) {
        document = found.stale;
    } else {
        ++parses_;
        document = Document::Parse(std::move(current.bytes), conventions_);
    }
    cache_.Store(path, document, status, trusted);
    return document;
}

int Engine::Write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                  const wchar_t* file) {
    if (!file || !*file)
        return 0;
    if (!section) {
        // All three null: the flush. Every write is on the disk when it returns, so nothing is
        // pending. A null section with a key or value is an error.
        return !key && !value ? 1 : 0;
    }
    return write(section, key, value, std::wstring(file));
}

int Engine::write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                  const std::wstring& file) {
    // Line breaks are refused anywhere in the given text, also where trimming would drop them.
    EditRequest request;
    if (!IsSafeSection(section) || (key && !IsSafeKey(key)))
        return 0;
    request.section = NameArgument(section);
    std::wstring stored;
    if (!key) {
        request.kind = EditRequest::Kind::DeleteSection;
    } else {
        request.key = NameArgument(key);
        if (!value) {
            request.kind = EditRequest::Kind::DeleteKey;
        } else {
            // Leading blanks of a value are not stored (they never read back).
            stored.assign(WithoutLeadingBlanks(value));
            if (!IsSafeValue(value))
                return 0;
            ContractValue(file.c_str(), stored);
            if (!IsSafeValue(stored))
                return 0;
            request.kind = EditRequest::Kind::SetValue;
            request.value = stored;
            request.sectionSpelling = WithoutLeadingBlanks(section);
            request.keySpelling = WithoutLeadingBlanks(key);
        }
    }

    std::wstring target;
    if (files_.ResolveTarget(file, target) != os::IoError::None)
        return 0;
    // Writers of one file take turns for the whole read-modify-write.
    os::NamedLock lock;
    if (files_.LockWriter(target, options_.writerLockTimeoutMilliseconds, lock) !=
        os::IoError::None)
        return 0;
    // Under the lock no other writer of the file is at work: what an earlier one left behind
    // is the leftover of a writer that died.
    files_.RemoveTemporaries(target);
    if (FinishInterruptedRewrite(files_, gate_, target, patience()) != os::IoError::None)
        return 0;
    os::FileStatus status;
    // The full status, for the number of links. A cached file is trusted only when it was read
    // well after its last change, so any later change shows in its size or times.
    if (files_.Status(target, os::StatusDetail::Full, status) != os::IoError::None)
        return 0;
    if (status.exists && !status.regular)
        return 0;

    std::shared_ptr<const Document> document;
    const DocumentCache::Found found = cache_.Lookup(file, status);
    if (found.document) {
        document = found.document;
    } else if (!status.exists) {
        cache_.Forget(file);
        document = Document::Empty(conventions_);
    } else {
        // Another writer changed the file since it was cached: read it again, under the lock.
        document = load(file, target, found, status, Purpose::Write);
        if (!document)
            return 0;
    }

    const EditResult edit = ApplyEdit(*document, request, conventions_);
    if (edit.outcome == EditOutcome::Unchanged)
        return 1;
    if (edit.outcome == EditOutcome::Refused)
        return 0;
    os::FileStatus written;
    // The status read before the edit is the one to compare; `written` receives the new one.
    // NOLINTNEXTLINE(readability-suspicious-call-argument)
    if (ReplaceFile(files_, gate_, target, status, edit.document->Bytes(), document->Bytes(),
                    patience(), written) != os::IoError::None) {
        cache_.Forget(file);
        return 0;
    }
    ++writes_;
    if (written.exists) {
        const bool trusted = files_.Now() - written.modified >= files_.TrustDelay();
        cache_.Store(file, edit.document, written, trusted);
    } else {
        cache_.Forget(file);
    }
    return 1;
}

} // namespace ini
} // namespace TarvoSDK
