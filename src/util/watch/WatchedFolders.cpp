#include "util/watch/WatchedFolders.h"

#include "rules/PathRules.h"

namespace TarvoSDK {
namespace watch {
namespace {

using Util::pathrules::NativeStyle;

bool isFolder(os::System& system, const std::wstring& path) {
    os::FileStatus status;
    return system.Status(path, os::StatusDetail::Quick, status) == os::IoError::None &&
           status.exists && !status.regular;
}

// The last component of `path` (the text after the last separator).
std::wstring leafOf(const std::wstring& path) {
    std::size_t at = path.size();
    while (at > 0 && !Util::pathrules::IsSeparator(path[at - 1], NativeStyle()))
        --at;
    return path.substr(at);
}

} // namespace

WatchedFolders WatchedFolders::Plan(os::System& system, const std::wstring& file) {
    WatchedFolders plan;
    std::wstring child = file;
    std::wstring folder = Util::pathrules::RemoveLeaf(file, NativeStyle());
    Meaning meaning = Meaning::FileChanged;
    // Up to the first folder that exists; the root always does, unless its volume is gone.
    while (!folder.empty() && !isFolder(system, folder)) {
        const std::wstring parent = Util::pathrules::RemoveLeaf(folder, NativeStyle());
        if (parent == folder)
            break;
        child = folder;
        folder = parent;
        meaning = Meaning::PlanAgain;
    }
    if (folder.empty())
        return plan;

    std::wstring target;
    const bool linked = meaning == Meaning::FileChanged &&
                        system.ResolveTarget(file, target) == os::IoError::None &&
                        !Util::pathrules::TextEquivalent(target, file, NativeStyle());
    plan.interests_.push_back(
        {plan.add(folder), leafOf(child), linked ? Meaning::PlanAgain : meaning});
    if (linked) {
        const std::wstring targetFolder = Util::pathrules::RemoveLeaf(target, NativeStyle());
        if (!targetFolder.empty() && isFolder(system, targetFolder))
            plan.interests_.push_back(
                {plan.add(targetFolder), leafOf(target), Meaning::FileChanged});
    }
    return plan;
}

std::size_t WatchedFolders::add(const std::wstring& folder) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (Util::pathrules::TextEquivalent(folders_[i], folder, NativeStyle()))
            return i;
    }
    folders_.push_back(folder);
    return folders_.size() - 1;
}

WatchedFolders::Meaning WatchedFolders::Of(std::size_t folder, std::wstring_view entry) const {
    Meaning meaning = Meaning::Nothing;
    for (const Interest& interest : interests_) {
        if (interest.folder != folder ||
            !Util::pathrules::NamesEqual(interest.entry, entry, NativeStyle()))
            continue;
        if (interest.meaning == Meaning::PlanAgain)
            return Meaning::PlanAgain;
        meaning = interest.meaning;
    }
    return meaning;
}

bool WatchedFolders::operator==(const WatchedFolders& other) const {
    if (folders_ != other.folders_ || interests_.size() != other.interests_.size())
        return false;
    for (std::size_t i = 0; i < interests_.size(); ++i) {
        const Interest& a = interests_[i];
        const Interest& b = other.interests_[i];
        if (a.folder != b.folder || a.entry != b.entry || a.meaning != b.meaning)
            return false;
    }
    return true;
}

} // namespace watch
} // namespace TarvoSDK
