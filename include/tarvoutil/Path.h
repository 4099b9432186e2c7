// TarvoSDK::Util::Path: a file-system path made of the platform's separators.
#pragma once

#include "tarvoutil/Export.h"
#include "tarvoutil/WStr.h"

namespace TarvoSDK {
namespace Util {

class TARVOUTIL_API Path {
public:
    Path();
    Path(const wchar_t* text);
    Path(const WStr& text);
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

    // True when both paths name the same location: the same existing file or folder, or, where
    // neither exists, the same text after normalising separators, "." and "..", and trailing
    // separators (without regard to case on Windows). An empty path is equivalent to nothing.
    bool ResolvesEquivalent(const Path& other) const;

private:
    WStr text_;
};

} // namespace Util
} // namespace TarvoSDK
