// Text rules of paths as pure functions of the text and a path style, so that the rules of
// either platform can be exercised on any platform. Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TarvoSDK {
namespace Util {
namespace pathrules {

// Windows: "\" and "/" both separate, names compare without regard to case, roots are "\",
// "X:", "X:\" and "\\server\share". POSIX: "/" separates, names compare exactly, the root is
// a run of leading "/".
enum class Style { Windows, Posix };

// The style of the platform the library runs on.
Style NativeStyle();

bool IsSeparator(wchar_t c, Style style);
wchar_t PreferredSeparator(Style style);

// Characters of the root at the start of `text` (0 when relative). The root includes the
// separator that follows "X:" or "\\server\share", when there is one.
std::size_t RootLength(std::wstring_view text, Style style);

// True when `text` is a name without any folder: not empty, no root and no separator, so
// "x.ini" but not ".\x.ini", "C:x.ini" or "\x.ini" (the Windows profile functions look for
// such a file in the Windows folder).
bool IsBareName(std::wstring_view text, Style style);

// `text` without its last component and the separators before it. A path of one component
// becomes empty; a root stays as it is.
std::wstring RemoveLeaf(std::wstring_view text, Style style);

// `left` and `right` joined by exactly one separator; an empty side gives the other side
// unchanged. Separators at the end of `left` and the start of `right` are merged.
std::wstring Append(std::wstring_view left, std::wstring_view right, Style style);

// A path taken apart: its root, as the normalised text gives it, and its components.
// `anchored` is true when ".." cannot climb above the root ("/", "X:\", "\\server\share", "\").
struct Parts {
    std::wstring root;
    bool anchored = false;
    std::vector<std::wstring> components;
};

// Separators unified (and repeated ones merged), "." dropped, ".." applied to the component
// before it (leading ".." of a relative path are kept, those above a root dropped), trailing
// separators removed. Windows: "\\?\X:\..." reads as "X:\..." and "\\?\UNC\..." as "\\...".
Parts Parse(std::wstring_view text, Style style);

// The text of `parts` with only the first `count` components.
std::wstring Join(const Parts& parts, std::size_t count, Style style);

// Parse then Join: the normal form of a path. The empty text stays empty; a relative path
// that normalises to nothing becomes ".".
std::wstring Normalize(std::wstring_view text, Style style);

// One character as the style compares names: Windows folds it to its simple upper-case form,
// as the INI engine compares names; POSIX keeps every character.
wchar_t FoldCase(wchar_t c, Style style);

// Two names (or normalised paths) equal as the style compares them.
bool NamesEqual(std::wstring_view a, std::wstring_view b, Style style);

// True when `text` begins with `prefix` as the style compares paths (separators of either
// kind match each other on Windows, letters without regard to case there).
bool StartsWithPath(std::wstring_view text, std::wstring_view prefix, Style style);

// True when both texts name the same path after normalisation.
bool TextEquivalent(std::wstring_view a, std::wstring_view b, Style style);

// A text that is equal for exactly the paths that TextEquivalent finds equal: the normal form,
// case-folded where the style ignores case. Suitable as a map key.
std::wstring ComparisonKey(std::wstring_view text, Style style);

} // namespace pathrules
} // namespace Util
} // namespace TarvoSDK
