// The engine's input rules (InputRules.h) for callers of the profile functions.
#include "tarvoutil/ProfileInput.h"

#include "rules/InputRules.h"
#include "rules/LineSyntax.h"

namespace TarvoSDK {
namespace Util {

std::wstring_view ProfileName(const wchar_t* name) {
    return ini::NameArgument(name);
}

// The engine's own checks decide; the problem is named after the first of them that fails.
// A text is safe as a value exactly when it has no line break and no NUL.

ProfileTextProblem SectionTextProblem(std::wstring_view section) {
    return ini::IsSafeSection(section) ? ProfileTextProblem::None : ProfileTextProblem::LineBreak;
}

ProfileTextProblem KeyTextProblem(std::wstring_view key) {
    if (ini::IsSafeKey(key))
        return ProfileTextProblem::None;
    if (!ini::IsSafeValue(key))
        return ProfileTextProblem::LineBreak;
    if (key.find(L'=') != std::wstring_view::npos)
        return ProfileTextProblem::EqualsSign;
    return ini::TrimBlanks(key).front() == L'[' ? ProfileTextProblem::StartsWithBracket
                                                : ProfileTextProblem::StartsWithSemicolon;
}

ProfileTextProblem ValueTextProblem(std::wstring_view value) {
    return ini::IsSafeValue(value) ? ProfileTextProblem::None : ProfileTextProblem::LineBreak;
}

} // namespace Util
} // namespace TarvoSDK
