#include "util/ini/Views.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "util/ini/NewFileSeed.h"

namespace TarvoSDK {
namespace ini {
namespace {

// The thread's innermost active scope; each is owned by the caller that made it active. Only a
// pointer: a thread_local object with a destructor is not safe in this library (see
// os/ThreadSlot.h).
ViewScope*& innermostScope() {
    thread_local ViewScope* innermost = nullptr;
    return innermost;
}

bool hasPut(const std::vector<Change>& changes) {
    return std::any_of(changes.begin(), changes.end(), [](const Change& change) {
        return change.kind == EditRequest::Kind::SetValue;
    });
}

} // namespace

View::View(std::wstring path, std::shared_ptr<const Document> base, Failure failure, Mode mode,
           const os::TextConventions& conventions)
    : path_(std::move(path)), base_(std::move(base)), failure_(failure), mode_(mode),
      conventions_(conventions) {}

std::shared_ptr<const Document> View::Start(bool& seeded) const {
    seeded = false;
    if (base_)
        return base_;
    std::shared_ptr<const Document> empty = Document::Empty(conventions_);
    if (hasPut(changes_.Items())) {
        if (auto start = SeedNewFile(*empty, path_.c_str(), conventions_)) {
            seeded = true;
            return start;
        }
    }
    return empty;
}

std::shared_ptr<const Document> View::Current(Failure& failure) {
    if (changes_.Size() == 0 && !base_) {
        failure = failure_;
        return nullptr;
    }
    if (!currentValid_) {
        sectionDocument_ = nullptr;
        bool seeded = false;
        std::shared_ptr<const Document> start = Start(seeded);
        BatchResult result = ApplyBatch(*start, changes_.Items(), conventions_);
        current_ = result.outcome == EditOutcome::Changed ? std::move(result.document) : start;
        currentValid_ = true;
    }
    return current_;
}

std::uint32_t View::SectionOf(const Document& document, std::wstring_view name) {
    if (sectionDocument_ != &document || sectionName_ != name) {
        section_ = document.FindSection(name);
        sectionName_.assign(name);
        sectionDocument_ = &document;
    }
    return section_;
}

void View::Add(const Change& change) {
    changes_.Add(change);
    ++offered_;
    currentValid_ = false;
}

void View::Refuse(Failure failure) {
    if (refused_ == kNoChange) {
        refused_ = offered_;
        refusal_ = failure;
    }
    ++offered_;
}

void View::Clear() {
    changes_.Clear();
    offered_ = 0;
    refused_ = kNoChange;
    refusal_ = Failure::None;
    currentValid_ = false;
}

void View::RollBack(Mark mark) {
    changes_.Truncate(mark.collected);
    offered_ = mark.offered;
    currentValid_ = false;
}

View* ActiveViewOf(std::wstring_view path) {
    for (const ViewScope* scope = innermostScope(); scope; scope = scope->outer_) {
        if (scope->view_.Path() == path)
            return &scope->view_;
    }
    return nullptr;
}

View* ActiveViewOf(const wchar_t* path) {
    if (!path || !*path)
        return nullptr;
    // One pass over each name, which stops at the first difference or terminator: a view's
    // path comes from a name that holds no NUL, so comparing up to and including its
    // terminator compares the whole of both.
    for (const ViewScope* scope = innermostScope(); scope; scope = scope->outer_) {
        const std::wstring& known = scope->view_.Path();
        if (std::wcsncmp(path, known.c_str(), known.size() + 1) == 0)
            return &scope->view_;
    }
    return nullptr;
}

ViewScope::ViewScope(View& view) : view_(view), outer_(innermostScope()) {
    innermostScope() = this;
}

// Scopes may end in any order, each on the thread that made it (elsewhere it is in no list).
ViewScope::~ViewScope() {
    for (ViewScope** link = &innermostScope(); *link; link = &(*link)->outer_) {
        if (*link == this) {
            *link = outer_;
            return;
        }
    }
}

} // namespace ini
} // namespace TarvoSDK
