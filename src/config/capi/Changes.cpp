// Changes that belong together: tarvo_begin_batch, tarvo_commit, tarvo_update, tarvo_snapshot.
#include <memory>
#include <mutex>
#include <string>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/Utf8.h"
#include "config/capi/Writes.h"
#include "tarvoutil/ProfileBatch.h"

using namespace tarvo_capi;

namespace {

// A handle of `kind` on the file of `settings`.
tarvo_status openView(tarvo_settings* settings, tarvo_settings** view, tarvo_settings::Kind kind) {
    // The result is set to null before the other checks, so a caller whose call fails is not left
    // with an old pointer. Only the path passes from `settings` to the new handle; it is copied
    // under the lock, which is released before the new handle is built.
    if (!view)
        return Report(TARVO_INVALID_ARGUMENT, "the handle pointer is NULL");
    *view = nullptr;
    if (const tarvo_status status = CheckHandle(settings))
        return status;
    std::wstring path;
    {
        const tarvo_settings::Use hold(*settings);
        path = settings->path();
    }
    *view = new tarvo_settings(path, kind);
    return TARVO_OK;
}

// The status of a batch or update that wrote nothing.
tarvo_status notWritten(const TarvoSDK::Util::ProfileBatchReport& report, tarvo_settings& view) {
    using TarvoSDK::Util::ProfileBatchProblem;
    const std::string file = Utf8FromWide(view.path());
    switch (report.problem) {
    case ProfileBatchProblem::None:
        return TARVO_OK;
    case ProfileBatchProblem::Declined:
        return Report(TARVO_ABSENT, "the update's function returned 0; nothing was written");
    case ProfileBatchProblem::RefusedText:
    case ProfileBatchProblem::NullSection:
    case ProfileBatchProblem::CannotEncode:
        // `report.change` counts from 0 and the message from 1, so a refused first change reads
        // "change 1 of" the file.
        return Report(TARVO_REFUSED, "change " + std::to_string(report.change + 1) + " of " + file +
                                         " was refused; nothing was written");
    case ProfileBatchProblem::NoFileName:
    case ProfileBatchProblem::WriteFailed:
        break;
    }
    return WriteResult(0, view);
}

// `path` is a reference to a local of tarvo_update, so this must not outlive that call.
struct UpdateCall {
    const std::wstring& path;
    tarvo_update_function update;
    void* context;
    bool refused = false; // a write of the view was refused before it reached the engine
};

// Called back by the engine with the UpdateCall that tarvo_update passed in. The view lives on
// this stack frame, so the caller's function must not keep its handle. A function that returns 1
// after a refused write still yields 0 here: one refused write rejects the whole update.
int runUpdate(void* pending) {
    UpdateCall& call = *static_cast<UpdateCall*>(pending);
    tarvo_settings view(call.path, tarvo_settings::Kind::UpdateView);
    const int accepted = call.update(&view, call.context);
    call.refused = view.refusedWrite;
    return accepted != 0 && !call.refused ? 1 : 0;
}

} // namespace

extern "C" {

tarvo_status tarvo_begin_batch(tarvo_settings* settings, tarvo_settings** batch) {
    return Guarded([&] { return openView(settings, batch, tarvo_settings::Kind::Batch); });
}

tarvo_status tarvo_commit(tarvo_settings* batch) {
    return Guarded([&]() -> tarvo_status {
        if (const tarvo_status status = CheckHandle(batch))
            return status;
        // Ownership is taken here, so every return below deletes the handle, whether the commit
        // succeeds, is refused or the handle is no batch. The caller must not use it again.
        const std::unique_ptr<tarvo_settings> closing(batch);
        if (batch->kind != tarvo_settings::Kind::Batch)
            return Report(TARVO_INVALID_ARGUMENT, "the handle is no batch");
        if (batch->refusedWrite)
            return Report(TARVO_REFUSED, "a write of the batch was refused; nothing was written");
        TarvoSDK::Util::ProfileBatchReport report;
        int written = 0;
        {
            // The inner scope unlocks the mutex before `closing` destroys the handle that contains
            // it. The handle is still alive for notWritten, as `closing` goes last.
            const std::lock_guard<std::mutex> hold(batch->lock);
            written = batch->batch->Commit(&report);
        }
        return written ? TARVO_OK : notWritten(report, *batch);
    });
}

tarvo_status tarvo_update(tarvo_settings* settings, tarvo_update_function update, void* context) {
    return Guarded([&]() -> tarvo_status {
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        if (!update)
            return Report(TARVO_INVALID_ARGUMENT, "the update function is NULL");
        std::wstring path;
        {
            // The lock is held just long enough to copy the path. Keeping it while the update runs
            // would deadlock a function that uses the same settings handle, as the mutex is not
            // recursive.
            const tarvo_settings::Use hold(*settings);
            path = settings->path();
        }
        UpdateCall call{path, update, context};
        TarvoSDK::Util::ProfileBatchReport report;
        const int written =
            TarvoSDK::Util::UpdatePrivateProfile(path.c_str(), &runUpdate, &call, &report);
        if (written)
            return TARVO_OK;
        // runUpdate returns 0 both for a refused write and for a function that declined; this flag
        // tells the two apart, so it is tested before the report is read.
        if (call.refused)
            return Report(TARVO_REFUSED, "a write of the update was refused; nothing was written");
        // Locked again because notWritten reads the path from the handle.
        const tarvo_settings::Use hold(*settings);
        return notWritten(report, *settings);
    });
}

tarvo_status tarvo_snapshot(tarvo_settings* settings, tarvo_settings** snapshot) {
    return Guarded([&] { return openView(settings, snapshot, tarvo_settings::Kind::Snapshot); });
}

} // extern "C"
