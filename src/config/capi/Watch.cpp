// Watches: tarvo_watch_open, tarvo_watch_open_w, tarvo_watch_handle, tarvo_watch_drain,
// tarvo_watch_drain_w and tarvo_watch_close, on the engine's watch of tarvoutil.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/Text.h"
#include "config/capi/Utf8.h"
#include "tarvoutil/Watch.h"

// What the caller's opaque handle points to. It is created in `open`, belongs to the caller once
// opening succeeds, and ends in tarvo_watch_close. `drained` is settled before the watch starts
// and then decides which functions accept the handle.
struct tarvo_watch {
    TarvoSDK::Util::Watch watch;
    bool drained = false; // no callback: changes wait for tarvo_watch_drain
};

using namespace tarvo_capi;

namespace {

using TarvoSDK::Util::Change;
using TarvoSDK::Util::ChangeKind;

// The unnamed second parameter only selects the overload: CChanges passes `Char()`, and so gets
// UTF-8 for char and a plain copy for wchar_t.
std::string textIn(std::wstring_view text, char) {
    return Utf8FromWide(text);
}
std::wstring textIn(std::wstring_view text, wchar_t) {
    return std::wstring(text);
}

// The switch has no default, so a compiler can warn when a new kind is not handled. SectionDeleted
// leaves by the break and shares the final return, which every path needs.
int kindOf(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::KeyAdded:
        return TARVO_KEY_ADDED;
    case ChangeKind::KeyChanged:
        return TARVO_KEY_CHANGED;
    case ChangeKind::KeyDeleted:
        return TARVO_KEY_DELETED;
    case ChangeKind::SectionAdded:
        return TARVO_SECTION_ADDED;
    case ChangeKind::SectionDeleted:
        break;
    }
    return TARVO_SECTION_DELETED;
}

// The changes in the caller's form of text, and the C structures that point into them.
template <typename Char, typename CChange> class CChanges {
public:
    // Works in two passes because the entries hold raw pointers into `texts_`. All strings are in
    // place before the first c_str() is taken; a vector that grew later would move them, and short
    // strings keep their characters inside the object itself. For the same reason `texts_` must
    // not change afterwards, and a copy of this object would point into the original's strings.
    explicit CChanges(const std::vector<Change>& changes) {
        texts_.reserve(changes.size());
        for (const Change& change : changes)
            texts_.push_back({textIn(change.section, Char()), textIn(change.key, Char()),
                              textIn(change.oldValue, Char()), textIn(change.newValue, Char())});
        entries_.reserve(changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const ChangeKind kind = changes[i].kind;
            // Decides which pointers are NULL. A section change has only its section; an added key
            // has no old value, a deleted key no new one, and a changed key has both. NULL thus
            // means "does not apply", while an empty string is a real, empty value.
            const bool ofKey =
                kind != ChangeKind::SectionAdded && kind != ChangeKind::SectionDeleted;
            CChange entry{};
            entry.kind = kindOf(kind);
            entry.section = texts_[i][0].c_str();
            entry.key = ofKey ? texts_[i][1].c_str() : nullptr;
            entry.old_value =
                ofKey && kind != ChangeKind::KeyAdded ? texts_[i][2].c_str() : nullptr;
            entry.new_value =
                ofKey && kind != ChangeKind::KeyDeleted ? texts_[i][3].c_str() : nullptr;
            entries_.push_back(entry);
        }
    }

    // The array and the strings it points to live only as long as this object.
    const CChange* data() const { return entries_.data(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::array<std::basic_string<Char>, 4>> texts_;
    std::vector<CChange> entries_;
};

// Ties a character type to its C structure and callback type, so that one template can serve both
// forms of the interface.
template <typename Char> struct CForm;
template <> struct CForm<char> {
    using Entry = tarvo_change;
    using Callback = tarvo_watch_callback;
};
template <> struct CForm<wchar_t> {
    using Entry = tarvo_change_w;
    using Callback = tarvo_watch_callback_w;
};

// Wraps a C callback as the engine's handler. Pointer and context are captured by value, so the
// handler can outlive the call that made it. The converted changes are local to one delivery: a
// callback that wants to keep a text must copy it before it returns. `callback` is called
// unchecked, so callers rule out NULL first.
template <typename Char>
TarvoSDK::Util::ChangeHandler handlerOf(typename CForm<Char>::Callback callback, void* context) {
    return [callback, context](const std::vector<Change>& changes) {
        const CChanges<Char, typename CForm<Char>::Entry> given(changes);
        callback(context, given.data(), given.size());
    };
}

// A name that may be NULL.
template <typename Char>
tarvo_status takeOptional(const Char* text, const char* what, std::optional<std::wstring>& out) {
    // Leaves `out` without a value, which is how `open` later tells "not given" from a given name.
    if (!text)
        return TARVO_OK;
    std::wstring taken;
    if (const tarvo_status status = TakeText(text, what, taken))
        return status;
    out = std::move(taken);
    return TARVO_OK;
}

// Checks the arguments, copies the path, then starts the watch and hands it over. With a callback
// the changes go to it; without one the watch is marked as drained and the caller collects them
// with tarvo_watch_drain. From the second check on, a failure leaves NULL in `*watch`.
template <typename Char>
tarvo_status open(tarvo_settings* settings, const Char* section, const Char* key,
                  typename CForm<Char>::Callback callback, void* context, tarvo_watch** watch) {
    return Guarded([&]() -> tarvo_status {
        if (!watch)
            return Report(TARVO_INVALID_ARGUMENT, "the watch pointer is NULL");
        *watch = nullptr;
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        std::optional<std::wstring> sectionName;
        std::optional<std::wstring> keyName;
        if (const tarvo_status status = takeOptional(section, "section", sectionName))
            return status;
        if (const tarvo_status status = takeOptional(key, "key", keyName))
            return status;
        // The other combinations pass: a section with its key, a section alone, or neither.
        if (keyName && !sectionName)
            return Report(TARVO_INVALID_ARGUMENT, "a key to watch needs its section");
        std::wstring path;
        {
            // Held just long enough to copy the path. Start runs after the block, on the copy, and
            // so without the settings' lock.
            const std::lock_guard<std::mutex> hold(settings->lock);
            path = settings->path();
        }
        auto made = std::make_unique<tarvo_watch>();
        made->drained = callback == nullptr;
        const TarvoSDK::Util::WatchStart started =
            made->watch.Start(path.c_str(), sectionName ? sectionName->c_str() : nullptr,
                              keyName ? keyName->c_str() : nullptr,
                              callback ? handlerOf<Char>(callback, context) : nullptr);
        switch (started) {
        // Only a started watch is released to the caller. On the other outcomes the unique_ptr
        // destroys it on return.
        case TarvoSDK::Util::WatchStart::Started:
            *watch = made.release();
            return TARVO_OK;
        case TarvoSDK::Util::WatchStart::InvalidArgument:
            return Report(TARVO_INVALID_ARGUMENT,
                          "no file can hold the section or key to watch (a line break or NUL, "
                          "'=' in a key, a key that starts with '[' or ';')");
        case TarvoSDK::Util::WatchStart::CannotWatch:
            break;
        }
        return Report(TARVO_IO_ERROR,
                      "cannot watch " + Quoted(path) + ": the system gives no watch of its folder");
    });
}

// Shared by the functions that make sense only for a watch opened without a callback. NULL is
// tested first because the second test reads the handle.
tarvo_status checkDrained(const tarvo_watch* watch) {
    if (!watch)
        return Report(TARVO_INVALID_ARGUMENT, "the watch handle is NULL");
    if (!watch->drained)
        return Report(TARVO_INVALID_ARGUMENT, "the watch delivers its changes to its callback");
    return TARVO_OK;
}

template <typename Char>
tarvo_status drain(tarvo_watch* watch, typename CForm<Char>::Callback callback, void* context,
                   std::size_t* count) {
    return Guarded([&]() -> tarvo_status {
        // Cleared before any check, so a failed call reports zero changes.
        if (count)
            *count = 0;
        if (const tarvo_status status = checkDrained(watch))
            return status;
        if (!callback)
            return Report(TARVO_INVALID_ARGUMENT, "the callback is NULL");
        // The callback may close the watch: nothing of it is touched afterwards.
        const std::size_t delivered = watch->watch.Drain(handlerOf<Char>(callback, context));
        // Uses only the local number and the caller's own pointer, so it still works when the
        // callback has closed the watch.
        if (count)
            *count = delivered;
        return TARVO_OK;
    });
}

} // namespace

extern "C" {

tarvo_status tarvo_watch_open(tarvo_settings* settings, const char* section, const char* key,
                              tarvo_watch_callback callback, void* context, tarvo_watch** watch) {
    // `Char` is deduced from `section` and `key`; the callback's type, nested in CForm, cannot
    // take part in deduction.
    return open(settings, section, key, callback, context, watch);
}

tarvo_status tarvo_watch_open_w(tarvo_settings* settings, const wchar_t* section,
                                const wchar_t* key, tarvo_watch_callback_w callback, void* context,
                                tarvo_watch** watch) {
    return open(settings, section, key, callback, context, watch);
}

// Stores -1 before the handle is checked, so a caller that ignores the status does not go on with
// an old value. A watch with a callback is turned down, as its changes are not waiting to be
// drained.
tarvo_status tarvo_watch_handle(tarvo_watch* watch, intptr_t* handle) {
    return Guarded([&]() -> tarvo_status {
        if (!handle)
            return Report(TARVO_INVALID_ARGUMENT, "the handle pointer is NULL");
        *handle = -1;
        if (const tarvo_status status = checkDrained(watch))
            return status;
        *handle = watch->watch.PollHandle();
        return TARVO_OK;
    });
}

tarvo_status tarvo_watch_drain(tarvo_watch* watch, tarvo_watch_callback callback, void* context,
                               size_t* count) {
    // `Char` must be spelled out here, since no argument of drain lets the compiler deduce it.
    return drain<char>(watch, callback, context, count);
}

tarvo_status tarvo_watch_drain_w(tarvo_watch* watch, tarvo_watch_callback_w callback, void* context,
                                 size_t* count) {
    return drain<wchar_t>(watch, callback, context, count);
}

// Closing NULL succeeds, because deleting a null pointer does nothing. Any other handle is gone
// afterwards and may be closed only once.
tarvo_status tarvo_watch_close(tarvo_watch* watch) {
    return Guarded([&]() -> tarvo_status {
        delete watch;
        return TARVO_OK;
    });
}

} // extern "C"
