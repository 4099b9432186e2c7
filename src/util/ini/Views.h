// Views of one file for the calls of one thread: a snapshot (every read answers from the version
// of the file it took) and an update (reads see the file as the writer lock holds it plus the
// changes made so far; writes are collected and applied together when the update ends). While a
// view is active, the thread's profile calls on the same path go to it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "util/ini/BatchEdits.h"
#include "util/ini/Document.h"
#include "util/ini/Failure.h"

namespace TarvoSDK {
namespace ini {

class View {
public:
    // Snapshot: reads answer from the base. Update: reads answer from the base with the
    // collected changes, writes are collected. Collect: writes are collected, reads go to the
    // file as ever.
    enum class Mode { Snapshot, Update, Collect };

    // `base` is the file's document, or null when it could not be read (why: `failure`).
    View(std::wstring path, std::shared_ptr<const Document> base, Failure failure, Mode mode,
         const os::TextConventions& conventions);

    const std::wstring& Path() const { return path_; }
    bool Collects() const { return mode_ != Mode::Snapshot; }
    bool Answers() const { return mode_ != Mode::Collect; }

    // What reads answer from: the base with the collected changes applied; null, with why in
    // `failure`, when there is no file to read.
    std::shared_ptr<const Document> Current(Failure& failure);
    // A snapshot's document, which it holds for its lifetime; null for the other modes and for
    // a snapshot of a file that could not be read.
    const Document* Snapshot() const { return mode_ == Mode::Snapshot ? base_.get() : nullptr; }
    // The index of section `name` (trimmed) in `document`, the one Current() gave: the last
    // name asked is remembered, since reads go through one section after the other and the
    // document stays as it is until the next change.
    std::uint32_t SectionOf(const Document& document, std::wstring_view name);

    // Collects a change, its texts copied; a refused one (why: `failure`) makes the whole
    // update write nothing.
    void Add(const Change& change);
    void Refuse(Failure failure);
    const std::vector<Change>& Changes() const { return changes_.Items(); }
    // A buffer for the value of a change while it is checked, reused from change to change.
    std::wstring& ValueScratch() { return valueScratch_; }
    // Every change offered, refused ones included.
    std::size_t Offered() const { return offered_; }
    // Forgets the collected changes and refusals.
    void Clear();
    // A point to roll back to: the changes collected and offered so far.
    struct Mark {
        std::size_t collected;
        std::size_t offered;
    };
    Mark Marked() const { return {changes_.Size(), offered_}; }
    // Forgets the changes offered since `mark` (a refusal among them stays).
    void RollBack(Mark mark);
    // The first refused change (kNoChange when none), counted among every change offered, and
    // why.
    std::size_t RefusedChange() const { return refused_; }
    Failure Refusal() const { return refusal_; }

    // The document that the collected changes start from, and whether it is the file's
    // registered start (NewFileSeed.h) rather than the file itself.
    std::shared_ptr<const Document> Start(bool& seeded) const;

private:
    std::wstring path_;
    std::shared_ptr<const Document> base_;
    Failure failure_;
    Mode mode_;
    os::TextConventions conventions_;
    ChangeList changes_;
    std::wstring valueScratch_;
    std::size_t offered_ = 0;
    std::size_t refused_ = kNoChange;
    Failure refusal_ = Failure::None;
    // Current() of the changes so far, rebuilt after the next change.
    std::shared_ptr<const Document> current_;
    bool currentValid_ = false;
    // SectionOf's last answer, for `sectionDocument_` (forgotten when Current() changes).
    const Document* sectionDocument_ = nullptr;
    std::wstring sectionName_;
    std::uint32_t section_ = kNotFound;
};

// The innermost active view of this thread on `path`; null when none.
View* ActiveViewOf(std::wstring_view path);
// The same for a name that may be null or empty (then null).
View* ActiveViewOf(const wchar_t* path);

// Makes `view` active on this thread for its lifetime. The thread's active scopes form a list
// through the scopes themselves, innermost first, so that a thread keeps no object of its own
// that would have to be destroyed when it ends.
class ViewScope {
public:
    explicit ViewScope(View& view);
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;
    ~ViewScope();

private:
    friend View* ActiveViewOf(std::wstring_view path);
    friend View* ActiveViewOf(const wchar_t* path);

    View& view_;
    ViewScope* outer_; // the scope that was innermost before this one
};

} // namespace ini
} // namespace TarvoSDK
