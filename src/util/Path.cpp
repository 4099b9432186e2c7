#include "tarvoutil/Path.h"

#include <optional>
#include <string>

#include "os/System.h"
#include "rules/PathRules.h"

namespace TarvoSDK {
namespace Util {
namespace {

using pathrules::Style;

// Where a path leads: the identity of the deepest folder or file of it that exists, and the
// normalised components below that which do not exist (yet).
struct Location {
    std::optional<os::FileIdentity> anchor;
    std::vector<std::wstring> missing;
    std::wstring normal; // the normal form, for paths of which nothing exists
};

Location locate(const wchar_t* text, Style style) {
    Location where;
    if (auto identity = os::Current().IdentityOf(text)) {
        where.anchor = identity;
        return where;
    }
    const pathrules::Parts parts = pathrules::Parse(text, style);
    where.normal = pathrules::Join(parts, parts.components.size(), style);
    for (std::size_t kept = parts.components.size() + 1; kept-- > 0;) {
        std::wstring prefix = pathrules::Join(parts, kept, style);
        if (prefix.empty())
            prefix = L"."; // a relative path starts in the current folder
        if (auto identity = os::Current().IdentityOf(prefix)) {
            where.anchor = identity;
            where.missing.assign(parts.components.begin() + static_cast<std::ptrdiff_t>(kept),
                                 parts.components.end());
            return where;
        }
    }
    return where;
}

} // namespace

Path::Path() = default;
Path::Path(const wchar_t* text) : text_(text) {}
Path::Path(const WStr& text) : text_(text) {} // NOLINT(modernize-pass-by-value): exported signature
Path::Path(const Path& other) = default;
Path& Path::operator=(const Path& other) = default;
Path::~Path() = default;

Path& Path::RemoveLeaf() {
    text_ = pathrules::RemoveLeaf(text_.data(), pathrules::NativeStyle()).c_str();
    return *this;
}

Path& Path::Append(const Path& other) {
    text_ = pathrules::Append(text_.data(), other.text_.data(), pathrules::NativeStyle()).c_str();
    return *this;
}

const wchar_t* Path::GetCStr() const {
    return text_.data();
}

bool Path::IsEmpty() const {
    return text_.Length() == 0;
}

bool Path::ResolvesEquivalent(const Path& other) const {
    if (IsEmpty() || other.IsEmpty())
        return false;
    const Style style = pathrules::NativeStyle();
    const Location a = locate(text_.data(), style);
    const Location b = locate(other.text_.data(), style);
    if (a.anchor && b.anchor) {
        if (!(*a.anchor == *b.anchor) || a.missing.size() != b.missing.size())
            return false;
        for (std::size_t i = 0; i < a.missing.size(); ++i) {
            if (!pathrules::NamesEqual(a.missing[i], b.missing[i], style))
                return false;
        }
        return true;
    }
    if (a.anchor || b.anchor)
        return false;
    return pathrules::NamesEqual(a.normal, b.normal, style);
}

} // namespace Util
} // namespace TarvoSDK
