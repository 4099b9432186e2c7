// Numeric locales for tests: the conventions in force (setlocale) and the user's decimal
// separator, with a decimal comma or a full stop.
//
// The user's separator follows LC_ALL, LC_NUMERIC and LANG at every call on POSIX, so a test can
// choose it. Windows fixes the user locale for a program: Wine takes it from the Unix environment
// of a program started from the command line, child processes inherit it whatever their own
// environment says, and the settings live in the prefix's registry. A test there can only find
// out which separator it runs under; the Windows build therefore runs the number tests a second
// time under a user locale with a decimal comma, in a Wine prefix of their own, and sets
// TARVO_TEST_USER_SEPARATOR to the separator that run promises.
#pragma once

#include <clocale>
#include <optional>
#include <string>

#include "os/Locale.h"
#include "os/System.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {

// Whether a program can choose the user's decimal separator through its environment.
inline constexpr bool kUserLocaleFollowsEnvironment = !kWindows;

// The separator that the program's start promised (TARVO_TEST_USER_SEPARATOR), if any.
inline std::optional<std::wstring> PromisedUserSeparator() {
    return TarvoSDK::os::Real().GetEnvironmentValue(L"TARVO_TEST_USER_SEPARATOR");
}

// Makes the process's numeric conventions (setlocale LC_NUMERIC) those of a locale with a
// decimal comma, or "C", for the scope, and restores the previous ones afterwards.
class ConventionsInForce {
public:
    explicit ConventionsInForce(bool decimalComma) {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = previous ? previous : "C";
        if (!decimalComma) {
            ok_ = std::setlocale(LC_NUMERIC, "C") != nullptr;
            return;
        }
        // The spellings of the two platforms' runtime libraries.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de-DE",
                                 "German_Germany.1252", "de_DE", "fr-FR"}) {
            if (std::setlocale(LC_NUMERIC, name) &&
                std::string(std::localeconv()->decimal_point) == ",") {
                ok_ = true;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, previous_.c_str());
    }
    ~ConventionsInForce() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    ConventionsInForce(const ConventionsInForce&) = delete;
    ConventionsInForce& operator=(const ConventionsInForce&) = delete;

    // False when no locale with a decimal comma is installed (scripts/setup.sh makes them).
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

// Gives the scope the user decimal separator `separator` ("," or ".") where the platform lets a
// program choose it, through LC_ALL; elsewhere only tells whether the program runs under it.
class UserSeparator {
public:
    explicit UserSeparator(const std::wstring& separator) {
        if (kUserLocaleFollowsEnvironment)
            env_.emplace(L"LC_ALL", separator == L"," ? L"de_DE.UTF-8" : L"C");
        ok_ = TarvoSDK::os::Real().UserDecimalSeparator() == separator;
    }
    UserSeparator(const UserSeparator&) = delete;
    UserSeparator& operator=(const UserSeparator&) = delete;

    bool ok() const { return ok_; }

private:
    std::optional<ScopedEnv> env_;
    bool ok_ = false;
};

} // namespace tarvo_test
