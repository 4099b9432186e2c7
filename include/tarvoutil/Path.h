// TarvoSDK::Util::Path: a file-system path made of the platform's separators.
#pragma once

#include "tarvoutil/Export.h"
#include "tarvoutil/WStr.h"

namespace TarvoSDK {
namespace Util {

class TARVOUTIL_API Path {
public:
    Path();
    // Implicit on purpose: callers pass text wherever a path is taken.
    Path(const wchar_t* text); // NOLINT(google-explicit-constructor)
    Path(const WStr& text);    // NOLINT(google-explicit-constructor)
    Path(const Path& other);
    Path& operator=(const Path& other);
    ~Path();

    // Drops the last component (and the separator before it). A path of one component becomes
    // empty; a root stays a root.
    Path& RemoveLeaf();
    // Joins `other` to this path with one separator between them. An empty side leaves the
    // other as it is.
    Path& Append(const Path& other);

    // The text, never null.
    const wchar_t* GetCStr() const;
    bool IsEmpty() const;

    // True when both paths name the same location. A path that exists stands for the file or
    // folder that the system finds for it (as written, else after normalising its text:
    // separators of either kind on Windows, repeated and trailing separators, ".", ".."), so
    // links and other spellings of one location are equivalent. A path whose last parts do not
    // exist stands for its deepest existing folder plus those parts, which must then read
    // alike; where nothing of either exists, the normalised texts must. Names compare without
    // regard to case on Windows and exactly on POSIX. A path that exists is never equivalent
    // to one that does not; an empty path is equivalent to nothing.
    bool ResolvesEquivalent(const Path& other) const;

private:
    WStr text_;
};

} // namespace Util
} // namespace TarvoSDK
