/*
 * Handles paths purely as text, with the style argument choosing the rules. RootLength finds where
 * the root ends, Parse resolves what follows into components, and Join writes them back with one
 * kind of separator. Normalize chains Parse and Join, and both TextEquivalent and ComparisonKey
 * rest on it, so they treat spelling variants alike. RemoveLeaf and Append cut and glue the raw
 * text instead, without resolving dots.
 */
#include "rules/PathRules.h"

#include <algorithm>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace Util {
namespace pathrules {
namespace {

// The text without a "\\?\" prefix, which only turns off Windows' own parsing: "\\?\X:\..."
// names "X:\..." and "\\?\UNC\server\share" names "\\server\share" (built in `scratch`).
std::wstring_view withoutLongPrefix(std::wstring_view text, std::wstring& scratch) {
    // Backslashes alone form this prefix: //?/X:/a passes through unchanged and is later read as a
    // UNC root.
    if (text.size() >= 4 && text[0] == L'\\' && text[1] == L'\\' && text[2] == L'?' &&
        text[3] == L'\\') {
        const std::wstring_view rest = text.substr(4);
        if (rest.size() >= 4 && FoldCase(rest[0], Style::Windows) == L'U' &&
            FoldCase(rest[1], Style::Windows) == L'N' &&
            FoldCase(rest[2], Style::Windows) == L'C' && IsSeparator(rest[3], Style::Windows)) {
            scratch.assign(L"\\\\");
            scratch.append(rest.substr(4));
            // The returned view points into scratch here, so scratch must outlive it and stay
            // unmodified.
            return scratch;
        }
        return rest;
    }
    return text;
}

// Characters of one component starting at `from`.
std::size_t componentEnd(std::wstring_view text, std::size_t from, Style style) {
    // The result is an offset into the text, not a length; it equals the start when a separator
    // stands there or the text has ended.
    while (from < text.size() && !IsSeparator(text[from], style))
        ++from;
    return from;
}

bool isUncRoot(std::wstring_view text, Style style) {
    return style == Style::Windows && text.size() >= 2 && IsSeparator(text[0], style) &&
           IsSeparator(text[1], style);
}

} // namespace

// Which platform's paths are native is fixed by the build (TARVO_NATIVE_PATHS_ARE_WINDOWS), so
// that the rules ask nothing of the system.
Style NativeStyle() {
    return TARVO_NATIVE_PATHS_ARE_WINDOWS ? Style::Windows : Style::Posix;
}

bool IsSeparator(wchar_t c, Style style) {
    return c == L'/' || (style == Style::Windows && c == L'\\');
}

wchar_t PreferredSeparator(Style style) {
    return style == Style::Windows ? L'\\' : L'/';
}

std::size_t RootLength(std::wstring_view text, Style style) {
    // The whole run counts, so ///a gives 3; Parse still writes the root as a single slash.
    if (style == Style::Posix) {
        std::size_t n = 0;
        while (n < text.size() && text[n] == L'/')
            ++n;
        return n;
    }
    // Must come before the single-separator case at the end, which would give 1 for a UNC path.
    // For \\srv\share\a the offset moves from 2 to 5 after the server, 11 after the share and 12
    // past the separator; \\srv alone gives 5.
    if (isUncRoot(text, style)) {
        // \\server\share, then the separator after it when there is one.
        std::size_t at = 2;
        while (at < text.size() && IsSeparator(text[at], style))
            ++at;
        at = componentEnd(text, at, style);
        if (at < text.size())
            at = componentEnd(text, at + 1, style);
        if (at < text.size())
            ++at;
        return at;
    }
    if (text.size() >= 2 && text[1] == L':')
        return text.size() >= 3 && IsSeparator(text[2], style) ? 3 : 2;
    return !text.empty() && IsSeparator(text[0], style) ? 1 : 0;
}

// The root test is needed beside the separator search, because C:x.ini has a root but no
// separator.
bool IsBareName(std::wstring_view text, Style style) {
    return !text.empty() && RootLength(text, style) == 0 &&
           std::none_of(text.begin(), text.end(),
                        [style](wchar_t c) { return IsSeparator(c, style); });
}

std::wstring RemoveLeaf(std::wstring_view text, Style style) {
    const std::size_t root = RootLength(text, style);
    std::size_t end = text.size();
    while (end > root && IsSeparator(text[end - 1], style))
        --end;
    while (end > root && !IsSeparator(text[end - 1], style))
        --end;
    while (end > root && IsSeparator(text[end - 1], style))
        --end;
    return std::wstring(text.substr(0, end));
}

std::wstring Append(std::wstring_view left, std::wstring_view right, Style style) {
    if (right.empty())
        return std::wstring(left);
    if (left.empty())
        return std::wstring(right);
    // A left side of nothing but separators shrinks to nothing here, and the separator pushed
    // below restores it: / and a give /a.
    std::size_t leftEnd = left.size();
    while (leftEnd > 0 && IsSeparator(left[leftEnd - 1], style))
        --leftEnd;
    std::size_t rightStart = 0;
    while (rightStart < right.size() && IsSeparator(right[rightStart], style))
        ++rightStart;
    std::wstring joined;
    joined.reserve(leftEnd + 1 + right.size() - rightStart);
    joined.append(left.substr(0, leftEnd));
    joined.push_back(PreferredSeparator(style));
    joined.append(right.substr(rightStart));
    return joined;
}

Parts Parse(std::wstring_view text, Style style) {
    // Declared at function level because text may view it from here to the end of the component
    // loop.
    std::wstring scratch;
    if (style == Style::Windows)
        text = withoutLongPrefix(text, scratch);
    const wchar_t separator = PreferredSeparator(style);
    const std::size_t rootLength = RootLength(text, style);

    Parts parts;
    if (rootLength > 0) {
        if (style == Style::Posix) {
            parts.root = L"/";
            parts.anchored = true;
        } else if (isUncRoot(text, style)) {
            // \\server\share without the separator after it; separators unified.
            std::size_t at = 2;
            while (at < rootLength && IsSeparator(text[at], style))
                ++at;
            const std::size_t serverEnd = componentEnd(text, at, style);
            parts.root = L"\\\\";
            parts.root.append(text.substr(at, serverEnd - at));
            // A server without a share, as in \\srv, leaves the root at the server name.
            if (serverEnd < rootLength) {
                const std::size_t shareEnd = componentEnd(text, serverEnd + 1, style);
                parts.root.push_back(separator);
                parts.root.append(text.substr(serverEnd + 1, shareEnd - serverEnd - 1));
            }
            parts.anchored = true;
        } else {
            parts.root.assign(text.substr(0, rootLength));
            // X: without a separator stays unanchored, since it is relative to a folder this text
            // does not name; C:..\a therefore keeps its dots.
            if (IsSeparator(parts.root.back(), style)) {
                parts.root.back() = separator;
                parts.anchored = true;
            }
        }
    }

    std::size_t at = rootLength;
    while (at < text.size()) {
        if (IsSeparator(text[at], style)) {
            ++at;
            continue;
        }
        const std::size_t end = componentEnd(text, at, style);
        const std::wstring_view name = text.substr(at, end - at);
        at = end;
        if (name == L".")
            continue;
        // A kept .. is never popped by the next one, so ../../a stays whole, while a/b/../c
        // becomes a/c and /../a becomes /a.
        if (name == L"..") {
            if (!parts.components.empty() && parts.components.back() != L"..")
                parts.components.pop_back();
            else if (!parts.anchored)
                parts.components.emplace_back(name);
            continue;
        }
        parts.components.emplace_back(name);
    }
    return parts;
}

std::wstring Join(const Parts& parts, std::size_t count, Style style) {
    const wchar_t separator = PreferredSeparator(style);
    // A count past the end means the full path; 0 gives the root alone.
    if (count > parts.components.size())
        count = parts.components.size();
    std::wstring text = parts.root;
    const bool rootEndsInSeparator = !text.empty() && IsSeparator(text.back(), style);
    for (std::size_t i = 0; i < count; ++i) {
        // A drive-relative root ("X:") is followed directly by its first component.
        if (i > 0 || (!text.empty() && !rootEndsInSeparator && parts.anchored))
            text.push_back(separator);
        text.append(parts.components[i]);
    }
    return text;
}

std::wstring Normalize(std::wstring_view text, Style style) {
    // Returned early so that empty text is not turned into the dot below, which stands for paths
    // such as a/.. that cancel out.
    if (text.empty())
        return std::wstring();
    const Parts parts = Parse(text, style);
    std::wstring normal = Join(parts, parts.components.size(), style);
    if (normal.empty())
        normal = L".";
    return normal;
}

wchar_t FoldCase(wchar_t c, Style style) {
    return style == Style::Posix ? c : text::Fold(c);
}

// Folding maps one character to one, so differing lengths settle the answer at once. Separators
// are not unified here: on Windows a/b and a\b differ until normalised.
bool NamesEqual(std::wstring_view a, std::wstring_view b, Style style) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i], style) != FoldCase(b[i], style))
            return false;
    }
    return true;
}

// Works on the raw characters without normalising. The match may end inside a component, so C:\ab
// starts with C:\a, and an empty prefix matches any text.
bool StartsWithPath(std::wstring_view text, std::wstring_view prefix, Style style) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const wchar_t a = text[i];
        const wchar_t b = prefix[i];
        if (IsSeparator(a, style) && IsSeparator(b, style))
            continue;
        if (FoldCase(a, style) != FoldCase(b, style))
            return false;
    }
    return true;
}

bool TextEquivalent(std::wstring_view a, std::wstring_view b, Style style) {
    // Empty text names no path, so it is equivalent to nothing, not even to another empty text.
    if (a.empty() || b.empty())
        return false;
    return NamesEqual(Normalize(a, style), Normalize(b, style), style);
}

// Uses the same folding as NamesEqual, applied after normalising: in Windows style C:/a/./b
// becomes C:\A\B. The original letter case is lost, so the key suits lookups rather than display.
std::wstring ComparisonKey(std::wstring_view text, Style style) {
    std::wstring key = Normalize(text, style);
    for (wchar_t& c : key)
        c = FoldCase(c, style);
    return key;
}

} // namespace pathrules
} // namespace Util
} // namespace TarvoSDK
