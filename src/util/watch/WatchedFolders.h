// Which folders a watch of one file sleeps on, and what a notice about one of their entries
// means: the file's own folder; while that is missing, the nearest folder above it that exists
// (waiting for the next folder of the path to appear); and, for a file that is a symbolic
// link, the folder of the file it leads to, which writes replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/System.h"

namespace TarvoSDK {
namespace watch {

class WatchedFolders {
public:
    // The plan for the full path `file`, from the folders that exist now.
    static WatchedFolders Plan(os::System& system, const std::wstring& file);

    const std::vector<std::wstring>& Folders() const { return folders_; }

    enum class Meaning : std::uint8_t {
        Nothing,     // another entry of the folder
        FileChanged, // the file (or the file that its link leads to): read it again
        PlanAgain,   // a folder on the path, or the link itself: plan anew, then read
    };
    Meaning Of(std::size_t folder, std::wstring_view entry) const;

    bool operator==(const WatchedFolders& other) const;
    bool operator!=(const WatchedFolders& other) const { return !(*this == other); }

private:
    struct Interest {
        std::size_t folder;
        std::wstring entry;
        Meaning meaning;
    };
    std::size_t add(const std::wstring& folder);

    std::vector<std::wstring> folders_;
    std::vector<Interest> interests_;
};

} // namespace watch
} // namespace TarvoSDK
