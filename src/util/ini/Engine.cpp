#include "util/ini/Engine.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>

#include "os/ThreadSlot.h"
#include "rules/InputRules.h"
#include "rules/PathRules.h"
#include "util/ini/BatchEdits.h"
#include "util/ini/Edits.h"
#include "util/ini/NameList.h"
#include "util/ini/NewFileSeed.h"
#include "util/ini/StoredValue.h"
#include "util/ini/ValueTokens.h"
#include "util/ini/replace/AtomicReplace.h"
#include "util/ini/replace/CurrentContent.h"
#include "util/ini/replace/Journal.h"

namespace TarvoSDK {
namespace ini {
namespace {

// Per-thread buffers of the read path, so that a warm read allocates nothing.
struct ReadScratch {
    std::wstring path;
    std::wstring line;
    std::wstring list;
};

// The thread's buffers, made on its first read and destroyed as it ends. They are kept in a
// thread slot, not in a thread_local object (os/ThreadSlot.h says why). Null when the system
// keeps no slot for them or memory ran out.
ReadScratch* threadScratch() {
    static os::ThreadOwned<ReadScratch> scratches;
    return scratches.Get();
}

// Per-thread buffers of a write: the file's name, the value as it is to be stored and a line,
// so that a put of the value a key already has allocates nothing. `busy` while a write of the
// thread holds them.
struct WriteScratch {
    std::wstring path;
    std::wstring value;
    std::wstring line;
    bool busy = false;
};

// A write's buffers: the thread's own when it has them and no write of the thread holds them
// (a write made from inside another one), else buffers of this call.
class WriteBuffers {
public:
    WriteBuffers() {
        static os::ThreadOwned<WriteScratch> scratches;
        WriteScratch* scratch = scratches.Get();
        if (!scratch || scratch->busy)
            return;
        scratch->busy = true;
        held_ = scratch;
    }
    WriteBuffers(const WriteBuffers&) = delete;
    WriteBuffers& operator=(const WriteBuffers&) = delete;
    ~WriteBuffers() {
        if (!held_)
            return;
        // The memory of a long value or line is not kept for the thread's later writes.
        constexpr std::size_t kKeptCharacters = 4096;
        for (std::wstring* text : {&held_->path, &held_->value, &held_->line}) {
            if (text->capacity() > kKeptCharacters)
                std::wstring().swap(*text);
        }
        held_->busy = false;
    }
    WriteScratch& Get() { return held_ ? *held_ : own_; }

private:
    WriteScratch* held_ = nullptr;
    WriteScratch own_;
};

// Where a read's answer goes, and how much of a value it can take (Keep): a fixed buffer only
// what fits, a character buffer everything.
struct BufferSink {
    wchar_t* buffer;
    ULong size;
    std::size_t Keep() const { return size - 1; }
    ULong Value(std::wstring_view text) const { return CopyValue(text, buffer, size); }
    ULong List(std::wstring_view text, ListKind kind) const {
        return CopyList(text, kind, buffer, size);
    }
};

struct ArraySink {
    Array<wchar_t>& buffer;
    std::size_t Keep() const { return std::wstring::npos; }
    ULong Value(std::wstring_view text) { return CopyValue(text, buffer); }
    ULong List(std::wstring_view text, ListKind) { return CopyList(text, buffer); }
};

// Where a caller gave no place for the failure.
Failure& failureOut(Failure* failure, Failure& ignored) {
    Failure& out = failure ? *failure : ignored;
    out = Failure::None;
    return out;
}

ListKind listKindOf(const ReadRequest& request) {
    return request.kind == ReadRequest::Kind::SectionNames ? ListKind::Sections : ListKind::Keys;
}

int failed(Failure& out, Failure failure) {
    out = failure;
    return 0;
}

// A write's arguments as the change to make, checked as every write checks them: None, or why
// the change is refused. Line breaks are refused anywhere in the given text, also where
// trimming would drop them. The change's texts are views of the arguments and of `value`, which
// holds the value as it is to be stored.
Failure prepareChange(const ChangeArguments& arguments, const wchar_t* file, std::wstring& value,
                      Change& change) {
    if (!arguments.section)
        return Failure::NullSection;
    if (!IsSafeSection(arguments.section) || (arguments.key && !IsSafeKey(arguments.key)))
        return Failure::UnsafeText;
    change.section = NameArgument(arguments.section);
    if (!arguments.key) {
        change.kind = EditRequest::Kind::DeleteSection;
        return Failure::None;
    }
    change.key = NameArgument(arguments.key);
    if (!arguments.value) {
        change.kind = EditRequest::Kind::DeleteKey;
        return Failure::None;
    }
    if (!IsSafeValue(arguments.value))
        return Failure::UnsafeText;
    // Leading blanks of a value are not stored (they never read back).
    value.assign(WithoutLeadingBlanks(arguments.value));
    ContractValue(file, value);
    if (!IsSafeValue(value))
        return Failure::UnsafeText;
    change.kind = EditRequest::Kind::SetValue;
    change.value = value;
    // The spellings of new lines keep trailing blanks; kept apart only where there are any
    // (empty: the name itself).
    const std::wstring_view sectionSpelling = WithoutLeadingBlanks(arguments.section);
    const std::wstring_view keySpelling = WithoutLeadingBlanks(arguments.key);
    change.sectionSpelling =
        sectionSpelling != change.section ? sectionSpelling : std::wstring_view();
    change.keySpelling = keySpelling != change.key ? keySpelling : std::wstring_view();
    return Failure::None;
}

bool hasPut(const std::vector<Change>& changes) {
    return std::any_of(changes.begin(), changes.end(), [](const Change& change) {
        return change.kind == EditRequest::Kind::SetValue;
    });
}

} // namespace

Engine::Engine(os::System& system, EngineOptions options, os::TextConventions conventions)
    : system_(system), options_(options), conventions_(conventions), cache_(options.cache) {}

Engine& Engine::Instance() {
    static Engine engine(os::Current());
    return engine;
}

void Engine::ResetForTesting() {
    cache_.Clear();
}

EngineCounters Engine::Counters() const {
    EngineCounters counters;
    counters.loads = loads_.load();
    counters.parses = parses_.load();
    counters.writes = writes_.load();
    return counters;
}

ULong Engine::Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   wchar_t* buffer, // NOLINT(readability-non-const-parameter): written by the sink
                   ULong size, const wchar_t* file, Failure* failure) {
    Failure ignored = Failure::None;
    Failure& why = failureOut(failure, ignored);
    if (!buffer || size == 0)
        return 0;
    BufferSink sink{buffer, size};
    return read(ReadRequestOf(section, key), defaultValue, file, sink, why);
}

ULong Engine::Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   Array<wchar_t>& buffer, const wchar_t* file, Failure* failure) {
    Failure ignored = Failure::None;
    ArraySink sink{buffer};
    return read(ReadRequestOf(section, key), defaultValue, file, sink,
                failureOut(failure, ignored));
}

template <typename Sink>
ULong Engine::read(const ReadRequest& request, const wchar_t* defaultValue, const wchar_t* file,
                   Sink& sink, Failure& failure) {
    Answer answer;
    try {
        find(request, defaultValue, file, sink.Keep(), answer, failure);
    } catch (const std::exception&) {
        // Out of memory (or another failure of the C++ library) while the engine looked for
        // the text: answered as for a file that cannot be read.
        answer.list = request.kind != ReadRequest::Kind::Value;
        answer.listKind = listKindOf(request);
        answer.text = answer.list ? std::wstring_view() : DefaultArgument(defaultValue);
        failure = Failure::ReadFault;
    }
    // The caller's buffer is filled outside: a character buffer that cannot grow reports to the
    // platform's out-of-memory hook, whose exception is the caller's to see.
    return answer.list ? sink.List(answer.text, answer.listKind) : sink.Value(answer.text);
}

void Engine::Answer::Start(const ReadRequest& request, const wchar_t* defaultValue) {
    list = request.kind != ReadRequest::Kind::Value;
    listKind = listKindOf(request);
    if (!list)
        text = DefaultArgument(defaultValue);
}

void Engine::find(const ReadRequest& request, const wchar_t* defaultValue, const wchar_t* file,
                  std::size_t keep, Answer& answer, Failure& failure) {
    answer.Start(request, defaultValue);
    ReadScratch* scratch = threadScratch();
    if (!scratch) {
        // No buffers for this thread (no slot or no memory left): answered as for a file that
        // cannot be read, as when memory runs out later on.
        failure = Failure::ReadFault;
        return;
    }
    // Inside a view of the file its document answers, and the view remembers the section
    // that the last read found; otherwise the file's status is queried.
    View* view = nullptr;
    if (file && *file) {
        view = ActiveViewOf(file);
        if (view && !view->Answers())
            view = nullptr;
        if (view) {
            answer.document = view->Current(failure);
        } else {
            scratch->path.assign(file);
            answer.document = snapshot(scratch->path, failure);
        }
    } else {
        failure = file ? Failure::EmptyFileName : Failure::NullFileName;
    }
    if (answer.document)
        answerFrom(*answer.document, view, request, file, keep, scratch->line, scratch->list,
                   answer);
}

void Engine::answerFrom(const Document& document, View* view, const ReadRequest& request,
                        const wchar_t* file, std::size_t keep, std::wstring& line,
                        std::wstring& list, Answer& answer) {
    std::uint32_t section = kNotFound;
    if (request.kind != ReadRequest::Kind::SectionNames)
        section = view ? view->SectionOf(document, request.section)
                       : document.FindSection(request.section);
    const std::optional<std::wstring_view> text =
        AnswerRead(document, request, section, line, list);
    if (!text)
        return;
    if (answer.list)
        answer.text = *text;
    else
        answer.Value(*text, file, keep);
}

void Engine::Answer::Value(std::wstring_view found, const wchar_t* file, std::size_t keep) {
    text = found;
    if (TokensEnabled() && text.find(L'%') != std::wstring_view::npos) {
        expanded.assign(text);
        if (ExpandValue(file, expanded, keep))
            text = expanded;
    }
}

bool Engine::ReadInSnapshot(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                            Array<wchar_t>& buffer, const wchar_t* file, ULong& count) {
    View* view = ActiveViewOf(file);
    // The snapshot holds its document: the answer needs no reference of its own.
    const Document* document = view ? view->Snapshot() : nullptr;
    ReadScratch* scratch = document ? threadScratch() : nullptr;
    if (!scratch)
        return false;
    ReadRequest request;
    std::uint32_t line = kNotFound;
    try {
        request = ReadRequestOf(section, key);
        if (request.kind == ReadRequest::Kind::Value)
            line = ReadableKey(*document, view->SectionOf(*document, request.section), request.key,
                               scratch->line);
    } catch (const std::exception&) {
        return false; // the full read answers, as it answers every such failure
    }
    // A value that decodes from its own bytes is decoded straight into the buffer, unless it
    // may hold tokens to expand.
    if (line != kNotFound) {
        if (const std::optional<Document::PartUnits> units = document->ValueUnits(line)) {
            if (wchar_t* cells = ValueCells(buffer, units->count)) {
                const std::size_t length = DecodeUnitsInto(document->TextEncoding(), units->line,
                                                           units->first, units->count, cells);
                if (length != std::string_view::npos &&
                    !(TokensEnabled() && std::wmemchr(cells, L'%', length))) {
                    count = EndValue(buffer, length);
                    return true;
                }
            }
        }
    }
    Answer answer;
    try {
        answer.Start(request, defaultValue);
        if (request.kind != ReadRequest::Kind::Value)
            answerFrom(*document, view, request, file, std::wstring::npos, scratch->line,
                       scratch->list, answer);
        else if (line != kNotFound)
            answer.Value(document->ValueOf(line, scratch->line), file, std::wstring::npos);
    } catch (const std::exception&) {
        return false;
    }
    ArraySink sink{buffer};
    count = answer.list ? sink.List(answer.text, answer.listKind) : sink.Value(answer.text);
    return true;
}

std::shared_ptr<const Document> Engine::Observe(const std::wstring& file, Failure& failure,
                                                bool& settled) {
    failure = Failure::None;
    settled = true;
    if (file.empty()) {
        failure = Failure::EmptyFileName;
        return nullptr;
    }
    return snapshot(file, failure, &settled);
}

std::shared_ptr<const Document> Engine::snapshot(const std::wstring& path, Failure& failure,
                                                 bool* settled) {
    DocumentCache::Held held = cache_.Peek(path);
    if (!held.present) {
        if (std::optional<std::shared_ptr<const Document>> read = loadUncached(path, failure))
            return *read;
    }
    os::FileStatus status;
    const os::IoError error = system_.Status(path, os::StatusDetail::Quick, status);
    if (error != os::IoError::None || !status.exists || !status.regular) {
        if (!status.exists)
            cache_.Forget(path);
        failure = error != os::IoError::None ? FailureOf(error, IoDirection::Reading)
                  : status.exists            ? Failure::NotAFile
                                             : Failure::FileMissing;
        return nullptr;
    }
    DocumentCache::Found found = held.For(status);
    // The peeked reference goes, so that a stale document that no one else holds can lend its
    // storage to the parse of the new content.
    held.document.reset();
    if (found.document)
        return found.document;
    return load(path, path, found, status, Purpose::Read, failure, settled);
}

std::shared_ptr<const Document> Engine::load(const std::wstring& path, const std::wstring& target,
                                             DocumentCache::Found& found, os::FileStatus& status,
                                             Purpose purpose, Failure& failure, bool* settled) {
    CurrentContent current;
    os::IoError error = ReadCurrentContent(
        system_, gate_, target, found.stale ? &found.staleStatus : nullptr,
        found.stale ? std::string_view(found.stale->Bytes()) : std::string_view(),
        purpose == Purpose::Write ? Caution::ShrunkOrEmpty : Caution::Shrunk,
        purpose == Purpose::Write ? Journals::SettledUnderLock : Journals::LookAfterRead,
        patience(), current);
    if (error == os::IoError::Busy) {
        // Another program had the file open for writing all the while. A write never builds
        // on what could be read now.
        if (purpose == Purpose::Write) {
            failure = FailureOf(error, IoDirection::Writing);
            return nullptr;
        }
        // A file that did not change all that time is held, not written: it is read with the
        // holder's writes allowed. One that changed is being written: the last version read
        // answers, if there is one.
        os::FileStatus now;
        const bool unchanged =
            system_.Status(target, os::StatusDetail::Quick, now) == os::IoError::None &&
            now.SameAs(status);
        if (!unchanged && settled)
            *settled = false;
        if (!unchanged && found.stale)
            return found.stale;
        const ReplaceGate::Read reading(gate_);
        current.unchanged = false;
        error = system_.ReadFile(target, os::ReadSharing::AllowWriters, current.bytes,
                                 current.status, current.readStart);
    }
    if (error != os::IoError::None) {
        cache_.Forget(path);
        failure = FailureOf(error, purpose == Purpose::Write ? IoDirection::Writing
                                                             : IoDirection::Reading);
        return nullptr;
    }
    status = current.status;
    return adopt(path, found, current);
}

std::optional<std::shared_ptr<const Document>> Engine::loadUncached(const std::wstring& path,
                                                                    Failure& failure) {
    CurrentContent current;
    os::IoError error = os::IoError::None;
    {
        const ReplaceGate::Read reading(gate_);
        error = system_.ReadFile(path, os::ReadSharing::RefuseWriters, current.bytes,
                                 current.status, current.readStart);
    }
    if (error == os::IoError::Busy)
        return std::nullopt;
    if (error == os::IoError::NotFound) {
        // What the status query reports as a file that does not exist.
        failure = Failure::FileMissing;
        return std::shared_ptr<const Document>();
    }
    if (error != os::IoError::None) {
        // Why, as the full way tells it: the status first (a folder in place of the file
        // refuses the read on some systems), then the read's own error.
        os::FileStatus status;
        const os::IoError why = system_.Status(path, os::StatusDetail::Quick, status);
        failure = why != os::IoError::None ? FailureOf(why, IoDirection::Reading)
                  : !status.exists         ? Failure::FileMissing
                  : !status.regular        ? Failure::NotAFile
                                           : FailureOf(error, IoDirection::Reading);
        return std::shared_ptr<const Document>();
    }
    // As ReadCurrentContent looks for a journal after the read: any journal, or a failure to
    // tell, is left to it. A status query of the name tells that no journal is there, which is
    // all this way needs, at less cost than an attempt to open it.
    if (!NoJournalBeside(system_, path))
        return std::nullopt;
    DocumentCache::Found none;
    return adopt(path, none, current);
}

std::shared_ptr<const Document> Engine::adopt(const std::wstring& path, DocumentCache::Found& found,
                                              CurrentContent& current) {
    ++loads_;
    // A change in the same tick as the last modification may not show in the status: trust
    // the content only once it was read clearly after that modification. A journal's content
    // is trusted never: the file changes again when its rewrite is finished.
    const bool trusted =
        !current.fromJournal && current.readStart - current.status.modified >= system_.TrustDelay();
    std::shared_ptr<const Document> document;
    if (found.stale && (current.unchanged || found.stale->Bytes() == current.bytes)) {
        document = found.stale;
    } else {
        ++parses_;
        DocumentStorage room;
        if (found.stale)
            room = cache_.TakeStorage(path, std::move(found.stale));
        document = Document::Parse(std::move(current.bytes), conventions_, std::move(room));
    }
    cache_.Store(path, document, current.status, trusted);
    return document;
}

int Engine::Write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                  const wchar_t* file, Failure* failure) {
    Failure ignored = Failure::None;
    Failure& why = failureOut(failure, ignored);
    if (!file || !*file)
        return failed(why, file ? Failure::EmptyFileName : Failure::NullFileName);
    if (!section) {
        // All three null: the flush. Every write is on the disk when it returns, so nothing is
        // pending. A null section with a key or value is an error.
        return !key && !value ? 1 : failed(why, Failure::NullSection);
    }
    try {
        if (View* view = ActiveViewOf(file); view && view->Collects()) {
            // Inside an update of this file: collected, written when the update ends.
            Change change;
            if (const Failure refused =
                    prepareChange({section, key, value}, file, view->ValueScratch(), change);
                refused != Failure::None) {
                view->Refuse(refused);
                return failed(why, refused);
            }
            view->Add(change);
            return 1;
        }
        WriteBuffers buffers;
        WriteScratch& scratch = buffers.Get();
        scratch.path.assign(file);
        return write(section, key, value, scratch.path, scratch.value, scratch.line, why);
    } catch (const std::exception&) {
        // Out of memory (or another failure of the C++ library) before the new file was in
        // place: the temporary file is gone with the stack, the old file stays.
        return failed(why, Failure::WriteFault);
    }
}

Failure Engine::lockFailure(const std::wstring& target, os::IoError error) {
    if (error != os::IoError::Other)
        return FailureOf(error, IoDirection::Writing);
    // A lock that could not be made at all: the file or its folder may tell why (a folder or
    // device in place of the file, a missing folder).
    os::FileStatus status;
    if (const os::IoError why = system_.Status(target, os::StatusDetail::Quick, status);
        why != os::IoError::None)
        return FailureOf(why, IoDirection::Writing);
    if (status.exists && !status.regular)
        return Failure::NotAFile;
    os::FileStatus folder;
    const std::wstring parent = Util::pathrules::RemoveLeaf(target, Util::pathrules::NativeStyle());
    if (!parent.empty() &&
        system_.Status(parent, os::StatusDetail::Quick, folder) == os::IoError::None &&
        !folder.exists)
        return Failure::FolderMissing;
    return FailureOf(error, IoDirection::Writing);
}

int Engine::write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                  const std::wstring& file, std::wstring& stored, std::wstring& scratch,
                  Failure& failure) {
    EditRequest request;
    if (const Failure refused = prepareChange({section, key, value}, file.c_str(), stored, request);
        refused != Failure::None)
        return failed(failure, refused);
    EditBeforeLock early;
    if (const std::optional<os::IoError> error = editBeforeLock(file, request, scratch, early)) {
        if (*error != os::IoError::None)
            return failed(failure, FailureOf(*error, IoDirection::Writing));
        return 1;
    }
    return writeLocked(
        file,
        [&](const std::shared_ptr<const Document>& document, bool missing) {
            EditStep step;
            std::shared_ptr<const Document> start = document;
            // A write of a value that creates the file starts from the file's registered
            // entries, written in the same replace (tarvoutil/NewFileEntries.h).
            if (missing && request.kind == EditRequest::Kind::SetValue) {
                if (auto seed = SeedNewFile(*document, file.c_str(), conventions_)) {
                    start = std::move(seed);
                    step.seeded = true;
                }
            }
            // The edit made before the lock holds when the file is still the one it was made on.
            EditResult edit = start == early.document ? std::move(early.edit)
                                                      : ApplyEdit(*start, request, conventions_);
            step.outcome = edit.outcome;
            // A seeded start that the edit leaves as it is must still be written.
            step.next = edit.outcome == EditOutcome::Changed ? std::move(edit.document) : start;
            return step;
        },
        failure);
}

template <typename Edit>
int Engine::writeLocked(const std::wstring& file, Edit&& edit, Failure& failure) {
    std::wstring target;
    if (const os::IoError error = system_.ResolveTarget(file, target); error != os::IoError::None)
        return failed(failure, FailureOf(error, IoDirection::Writing));
    // Writers of one file take turns for the whole read-modify-write.
    os::NamedLock lock;
    if (const os::IoError error =
            system_.LockWriter(target, options_.writerLockTimeoutMilliseconds, lock);
        error != os::IoError::None)
        return failed(failure, lockFailure(target, error));
    // Under the lock no other writer of the file is at work: what an earlier one left behind
    // is the leftover of a writer that died. Temporary files are made under the lock only, so
    // the folder is looked through only when the lock cannot rule out that a holder died.
    if (lock.LastHolderMayHaveDied())
        system_.RemoveTemporaries(target);
    if (const os::IoError error = FinishInterruptedRewrite(system_, gate_, target, patience());
        error != os::IoError::None)
        return failed(failure, FailureOf(error, IoDirection::Writing));
    os::FileStatus status;
    // The status, with the number of links, which decides how the file is replaced: a full
    // status, unless the lock counted a single name (then a quick one tells the rest; on
    // Windows the full one opens the file again). A cached file is trusted only when it was
    // read well after its last change, so any later change shows in its size or times.
    const bool singleName = lock.FileLinksCounted() == 1;
    if (const os::IoError error = system_.Status(
            target, singleName ? os::StatusDetail::Quick : os::StatusDetail::Full, status);
        error != os::IoError::None)
        return failed(failure, FailureOf(error, IoDirection::Writing));
    if (status.exists && !status.regular)
        return failed(failure, Failure::NotAFile);

    std::shared_ptr<const Document> document;
    DocumentCache::Found found = cache_.Lookup(file, status);
    if (found.document) {
        document = found.document;
    } else if (!status.exists) {
        cache_.Forget(file);
        document = Document::Empty(conventions_);
    } else {
        // Another writer changed the file since it was cached: read it again, under the lock.
        document = load(file, target, found, status, Purpose::Write, failure);
        if (!document)
            return 0;
    }

    const EditStep step = edit(document, !status.exists);
    if (failure != Failure::None)
        return 0;
    if (step.outcome == EditOutcome::Unchanged && !step.seeded)
        return 1;
    if (step.outcome == EditOutcome::Refused)
        return failed(failure, Failure::CannotEncode);
    const std::string_view previous = step.seeded ? std::string_view() : document->Bytes();
    os::FileStatus written;
    // The status read before the edit is the one to compare; `written` receives the new one.
    const os::IoError error =
        // NOLINTNEXTLINE(readability-suspicious-call-argument)
        ReplaceFile(system_, gate_, target, status, step.next->Bytes(), previous, patience(),
                    written);
    if (error != os::IoError::None) {
        cache_.Forget(file);
        return failed(failure, FailureOf(error, IoDirection::Writing));
    }
    ++writes_;
    remember(file, step.next, written);
    return 1;
}

int Engine::WriteBatch(const std::vector<ChangeArguments>& changes, const wchar_t* file,
                       BatchReport& report) {
    report = BatchReport();
    if (!file || !*file)
        return failed(report.failure, file ? Failure::EmptyFileName : Failure::NullFileName);
    try {
        const std::wstring path(file);
        ChangeList prepared;
        std::wstring value;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            Change change;
            if (const Failure refused = prepareChange(changes[i], file, value, change);
                refused != Failure::None) {
                report.change = i;
                return failed(report.failure, refused);
            }
            prepared.Add(change);
        }
        if (View* view = ActiveViewOf(path); view && view->Collects()) {
            // Inside an update or a collecting batch of this file: collected with its changes.
            for (const Change& change : prepared.Items())
                view->Add(change);
            return 1;
        }
        return writeChanges(path, prepared.Items(), report);
    } catch (const std::exception&) {
        return failed(report.failure, Failure::WriteFault);
    }
}

int Engine::WriteCollected(const View& view, BatchReport& report) {
    report = BatchReport();
    if (view.Path().empty())
        return failed(report.failure, Failure::EmptyFileName);
    if (view.RefusedChange() != kNoChange) {
        report.change = view.RefusedChange();
        return failed(report.failure, view.Refusal());
    }
    try {
        return writeChanges(view.Path(), view.Changes(), report);
    } catch (const std::exception&) {
        return failed(report.failure, Failure::WriteFault);
    }
}

int Engine::writeChanges(const std::wstring& file, const std::vector<Change>& changes,
                         BatchReport& report) {
    if (changes.empty())
        return 1;
    return writeLocked(
        file,
        [&](const std::shared_ptr<const Document>& document, bool missing) {
            return batchStep(document, missing, file, changes, report);
        },
        report.failure);
}

Engine::EditStep Engine::batchStep(const std::shared_ptr<const Document>& document, bool missing,
                                   const std::wstring& file, const std::vector<Change>& changes,
                                   BatchReport& report) {
    EditStep step;
    std::shared_ptr<const Document> start = document;
    if (missing && hasPut(changes)) {
        if (auto seed = SeedNewFile(*document, file.c_str(), conventions_)) {
            start = std::move(seed);
            step.seeded = true;
        }
    }
    BatchResult batch = ApplyBatch(*start, changes, conventions_);
    step.outcome = batch.outcome;
    step.next = batch.outcome == EditOutcome::Changed ? std::move(batch.document) : start;
    if (batch.outcome == EditOutcome::Refused)
        report.change = batch.refused;
    return step;
}

int Engine::Update(const wchar_t* file, UpdateFunction update, void* context, BatchReport& report) {
    report = BatchReport();
    if (!file || !*file)
        return failed(report.failure, file ? Failure::EmptyFileName : Failure::NullFileName);
    if (!update) {
        report.declined = true;
        return 0;
    }
    if (View* outer = ActiveViewOf(file); outer && outer->Collects() && outer->Answers()) {
        // An update inside an update of the same file on this thread (which holds the lock)
        // joins it: its changes are written with the outer one's, or dropped when it declines.
        const View::Mark mark = outer->Marked();
        if (update(context))
            return 1;
        outer->RollBack(mark);
        report.declined = true;
        return 0;
    }
    std::exception_ptr thrown;
    int written = 0;
    try {
        const std::wstring path(file);
        written = writeLocked(
            path,
            [&](const std::shared_ptr<const Document>& document, bool missing) {
                View view(path, missing ? nullptr : document,
                          missing ? Failure::FileMissing : Failure::None, View::Mode::Update,
                          conventions_);
                int accepted = 0;
                try {
                    const ViewScope active(view);
                    accepted = update(context);
                } catch (...) {
                    // The caller's exception, for the caller once the lock is let go.
                    thrown = std::current_exception();
                    return EditStep();
                }
                if (view.RefusedChange() != kNoChange) {
                    report.change = view.RefusedChange();
                    report.failure = view.Refusal();
                    return EditStep();
                }
                if (!accepted) {
                    report.declined = true;
                    return EditStep();
                }
                return batchStep(document, missing, path, view.Changes(), report);
            },
            report.failure);
    } catch (const std::exception&) {
        return failed(report.failure, Failure::WriteFault);
    }
    if (thrown)
        std::rethrow_exception(thrown);
    return report.declined ? 0 : written;
}

std::unique_ptr<View> Engine::Snapshot(const wchar_t* file) {
    const std::wstring path = file ? std::wstring(file) : std::wstring();
    Failure failure = file ? Failure::EmptyFileName : Failure::NullFileName;
    std::shared_ptr<const Document> document;
    if (!path.empty()) {
        failure = Failure::None;
        try {
            document = snapshot(path, failure);
        } catch (const std::exception&) {
            failure = Failure::ReadFault;
        }
    }
    return std::make_unique<View>(path, std::move(document), failure, View::Mode::Snapshot,
                                  conventions_);
}

std::optional<os::IoError> Engine::editBeforeLock(const std::wstring& file,
                                                  const EditRequest& request, std::wstring& scratch,
                                                  EditBeforeLock& early) {
    // Only a file whose cached copy may be trusted can tell anything before the lock.
    const DocumentCache::Held held = cache_.Peek(file);
    if (!held.trusted)
        return std::nullopt;
    // The name itself, not followed: a link's journal lies beside its target, so links take
    // the locked path.
    os::FileStatus status;
    if (const os::IoError error = system_.Status(file, os::StatusDetail::NoFollow, status);
        error != os::IoError::None)
        return error;
    if (!status.exists || !status.regular)
        return std::nullopt;
    early.document = held.For(status).document;
    if (!early.document)
        return std::nullopt;
    // A value that the key already has is found in the document's bytes; any other write
    // builds its edit, which the locked path uses when the file is still this one.
    const bool sameValue =
        request.kind == EditRequest::Kind::SetValue &&
        StoresValue(*early.document, request.section, request.key, request.value, scratch);
    if (!sameValue) {
        early.edit = ApplyEdit(*early.document, request, conventions_);
        if (early.edit.outcome != EditOutcome::Unchanged)
            return std::nullopt;
    }
    // A journal means that the file's content is another one (a rewrite in place that its
    // writer left unfinished, or one in progress): the locked path reads it. Looked for after
    // the file's status, so that a journal made later belongs to a write after this one.
    if (!NoJournalBeside(system_, file))
        return std::nullopt;
    return os::IoError::None;
}

void Engine::remember(const std::wstring& file, const std::shared_ptr<const Document>& document,
                      const os::FileStatus& status) noexcept {
    // The new file is in place: failing to remember it must not make the write look failed.
    // The entry is dropped instead; one that stays behind still holds the old file's status,
    // so the next call reads the file either way.
    try {
        if (!status.exists) {
            // The status after the replace is unknown: the next call reads the file.
            cache_.Forget(file);
            return;
        }
        const bool trusted = system_.Now() - status.modified >= system_.TrustDelay();
        cache_.Store(file, document, status, trusted);
    } catch (const std::exception&) {
        try {
            cache_.Forget(file);
        } catch (const std::exception&) {
            // Nothing more to do: see above.
        }
    }
}

} // namespace ini
} // namespace TarvoSDK
