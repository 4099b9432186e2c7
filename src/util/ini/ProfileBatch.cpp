// Batches, updates and snapshots of the profile functions, on the process's engine.
#include "tarvoutil/ProfileBatch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/ini/Engine.h"
#include "util/ini/ProfileCall.h"

namespace TarvoSDK {
namespace Util {

struct ProfileChanges::Items {
    // A null argument and an empty one are different requests, so each text is optional: nullopt
    // stands for a null pointer, an empty string for itself.
    struct Item {
        std::optional<std::wstring> section;
        std::optional<std::wstring> key;
        std::optional<std::wstring> value;
    };
    std::vector<Item> list;
};

namespace {

std::optional<std::wstring> copyOf(const wchar_t* text) {
    return text ? std::optional<std::wstring>(text) : std::nullopt;
}

// The pointer leads into the optional's own string, so it is valid only until that item is changed
// or destroyed.
const wchar_t* argumentOf(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

// The report of the engine's: what was refused, or that a step failed (the failure also
// reaches the thread's last error through the call).
void tell(const ini::BatchReport& from, ProfileBatchReport* to) {
    if (!to)
        return;
    *to = ProfileBatchReport();
    if (from.change != ini::kNoChange)
        to->change = static_cast<ULong>(from.change);
    // A declined batch is reported as such whatever `failure` holds, so this comes before the
    // switch.
    if (from.declined) {
        to->problem = ProfileBatchProblem::Declined;
        return;
    }
    switch (from.failure) {
    case ini::Failure::None:
        break;
    case ini::Failure::UnsafeText:
        to->problem = ProfileBatchProblem::RefusedText;
        break;
    case ini::Failure::NullSection:
        to->problem = ProfileBatchProblem::NullSection;
        break;
    case ini::Failure::CannotEncode:
        to->problem = ProfileBatchProblem::CannotEncode;
        break;
    case ini::Failure::NullFileName:
    case ini::Failure::EmptyFileName:
        to->problem = ProfileBatchProblem::NoFileName;
        break;
    // Failures without a case of their own, such as FileMissing, end up here.
    default:
        to->problem = ProfileBatchProblem::WriteFailed;
        break;
    }
}

} // namespace

// Each object owns its own Items; copying duplicates the contents rather than the pointer, so two
// objects never delete the same one.
ProfileChanges::ProfileChanges() : items_(new Items) {}
ProfileChanges::ProfileChanges(const ProfileChanges& other) : items_(new Items(*other.items_)) {}
ProfileChanges& ProfileChanges::operator=(const ProfileChanges& other) {
    if (this != &other)
        *items_ = *other.items_;
    return *this;
}
ProfileChanges::~ProfileChanges() {
    delete items_;
}

// Only stores copies; the texts are not checked until WritePrivateProfileChanges hands them to the
// engine.
void ProfileChanges::Add(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    items_->list.push_back({copyOf(section), copyOf(key), copyOf(value)});
}

ULong ProfileChanges::Count() const {
    return static_cast<ULong>(items_->list.size());
}

void ProfileChanges::Clear() {
    items_->list.clear();
}

// Hands the whole list to the engine in one WriteBatch call, in the order of the Add calls. The
// argument pointers lead into `changes`, which must stay unmodified until the call returns. `call`
// turns `why.failure` into the thread's last error when it goes out of scope; with Failure::None
// the last error stays as it was.
int WritePrivateProfileChanges(const ProfileChanges& changes, const wchar_t* file,
                               ProfileBatchReport* report) {
    ini::ProfileCall call(file);
    std::vector<ini::ChangeArguments> arguments;
    arguments.reserve(changes.items().list.size());
    for (const auto& item : changes.items().list)
        arguments.push_back(
            {argumentOf(item.section), argumentOf(item.key), argumentOf(item.value)});
    ini::BatchReport why;
    const int result = ini::Engine::Instance().WriteBatch(arguments, call.file(), why);
    *call.failure() = why.failure;
    tell(why, report);
    return result;
}

int UpdatePrivateProfile(const wchar_t* file, ProfileUpdateFunction update, void* context,
                         ProfileBatchReport* report) {
    ini::ProfileCall call(file);
    ini::BatchReport why;
    const int result = ini::Engine::Instance().Update(call.file(), update, context, why);
    *call.failure() = why.failure;
    tell(why, report);
    return result;
}

struct ProfileBatch::State {
    std::unique_ptr<ini::View> view;
};

// The file name is resolved here, before any change is collected; a null one becomes an empty
// path.
ProfileBatch::ProfileBatch(const wchar_t* file) : state_(new State) {
    const ini::ProfileFile path(file);
    state_->view =
        std::make_unique<ini::View>(path.c_str() ? path.c_str() : L"", nullptr, ini::Failure::None,
                                    ini::View::Mode::Collect, os::PlatformTextConventions());
}

ProfileBatch::~ProfileBatch() {
    delete state_;
}

ProfileBatch::Collecting::Collecting(ProfileBatch& batch)
    : scope_(new ini::ViewScope(*batch.state_->view)) {}

ProfileBatch::Collecting::~Collecting() {
    // The cast gives the pointer its real type back, so that ViewScope's destructor runs and ends
    // the scope.
    delete static_cast<ini::ViewScope*>(scope_);
}

ULong ProfileBatch::Count() const {
    return static_cast<ULong>(state_->view->Offered());
}

int ProfileBatch::Commit(ProfileBatchReport* report) {
    // WriteCollected gets the view and the report only, so `call` is here for the last error.
    ini::ProfileCall call(state_->view->Path().c_str());
    ini::BatchReport why;
    const int result = ini::Engine::Instance().WriteCollected(*state_->view, why);
    // The collected changes are dropped whether or not the write succeeded; after a failed Commit
    // the caller has to collect them again.
    state_->view->Clear();
    *call.failure() = why.failure;
    tell(why, report);
    return result;
}

void ProfileBatch::Discard() {
    state_->view->Clear();
}

struct ProfileSnapshot::State {
    std::unique_ptr<ini::View> view;
    // Declared after `view` so that it is destroyed first, while the view it was made from still
    // exists. Empty unless the snapshot was made with Activation::ThisThread.
    std::optional<ini::ViewScope> scope;
};

// With Activation::ThisThread the scope lasts as long as the snapshot; otherwise a scope exists
// only while a Reading object does.
ProfileSnapshot::ProfileSnapshot(const wchar_t* file, Activation activation) : state_(new State) {
    const ini::ProfileFile path(file);
    state_->view = ini::Engine::Instance().Snapshot(path.c_str());
    if (activation == Activation::ThisThread)
        state_->scope.emplace(*state_->view);
}

ProfileSnapshot::Reading::Reading(ProfileSnapshot& snapshot)
    : scope_(new ini::ViewScope(*snapshot.state_->view)) {}

ProfileSnapshot::Reading::~Reading() {
    delete static_cast<ini::ViewScope*>(scope_);
}

ProfileSnapshot::~ProfileSnapshot() {
    delete state_;
}

} // namespace Util
} // namespace TarvoSDK
