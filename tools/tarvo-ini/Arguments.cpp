/*
 * Turns the tool's argument list into an Invocation or into a one-line error. ParseArguments
 * separates options from positionals in one pass, settles help and version, and then looks up the
 * command in the kCommands table, whose rows give the operand counts, the usage line and the
 * operands that are names. Checks of the options, the names and the choice of INI file follow, and
 * the last of them compares the outcome with what the start-up's own scan reads from the same
 * arguments. The small lookup functions at the end answer from the same table.
 */
#include "Arguments.h"

#include <optional>
#include <string_view>

#include "Text.h"
#include "rules/StartupRules.h"
#include "tarvoutil/ProfileInput.h"

namespace tarvo_ini {
namespace {

using TarvoSDK::startup::StartupSwitch;
using TarvoSDK::startup::SwitchOf;

// The largest std::size_t, so the test for too many operands can never be true for a command that
// has it as its maximum.
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// One row of the command table. ParseArguments does its checks from these fields, so a new command
// needs a correct row more than new code there.
struct CommandForm {
    Command command;
    const wchar_t* name;
    std::size_t minOperands;
    std::size_t maxOperands;
    const wchar_t* usage;
    bool takesType;
    // Which operands are a section and a key name (index + 1; 0: none).
    std::size_t sectionOperand;
    // May lie beyond the operands actually given when the key is optional, as in "exists SECTION";
    // the name check skips it then.
    std::size_t keyOperand;
};

// Command::Version has no row because it is reached through --version and not by a command word.
// The row of set has key operand 0, since only one of its two forms has a separate key;
// ParseArguments fills that in.
constexpr CommandForm kCommands[] = {
    {Command::Get, L"get", 2, 2, L"get [--type TYPE] [--default VALUE] SECTION KEY", true, 1, 2},
    {Command::Set, L"set", 2, kAnyNumber,
     L"set [--type TYPE] SECTION KEY VALUE | SECTION KEY=VALUE...", true, 1, 0},
    {Command::Unset, L"unset", 2, 2, L"unset SECTION KEY", false, 1, 2},
    {Command::RemoveSection, L"remove-section", 1, 1, L"remove-section SECTION", false, 1, 0},
    {Command::Sections, L"sections", 0, 0, L"sections", false, 0, 0},
    {Command::Keys, L"keys", 1, 1, L"keys SECTION", false, 1, 0},
    {Command::List, L"list", 0, 1, L"list [SECTION]", false, 1, 0},
    {Command::Exists, L"exists", 1, 2, L"exists SECTION [KEY]", false, 1, 2},
    {Command::Batch, L"batch", 0, 0, L"batch [--type TYPE] < CHANGES", true, 0, 0},
    {Command::Increment, L"incr", 2, 3, L"incr SECTION KEY [N]", false, 1, 2},
    {Command::Watch, L"watch", 0, 2, L"watch [SECTION [KEY]]", false, 1, 2},
    {Command::Path, L"path", 0, 0, L"path", false, 0, 0},
    {Command::Dirs, L"dirs", 0, 0, L"dirs", false, 0, 0},
    {Command::Help, L"help", 0, 1, L"help [COMMAND]", false, 0, 0},
};

// Gives a pointer into the static table, or null for a command without a row, such as
// Command::Version. NameOf and UsageOf turn that null into an empty text.
const CommandForm* formOf(Command command) {
    for (const CommandForm& form : kCommands) {
        if (form.command == command)
            return &form;
    }
    return nullptr;
}

// The comparison is exact, so "Get" is not a command.
const CommandForm* commandNamed(std::wstring_view name) {
    for (const CommandForm& form : kCommands) {
        if (name == form.name)
            return &form;
    }
    return nullptr;
}

// A name that the engine takes as the empty name (nothing but blanks).
bool isBlankOnly(const std::wstring& text) {
    return TarvoSDK::Util::ProfileName(text.c_str()).empty();
}

// An argument that starts with '-' but is a number ("-5", "-1 -2", "-.5") is an operand.
bool looksLikeNumber(std::wstring_view argument) {
    // Only the character after the dash is looked at, so "-5x" is an operand too. A lone "-" is
    // not a number, but ParseArguments takes it as an operand by its length.
    return argument.size() > 1 && argument[0] == L'-' &&
           ((argument[1] >= L'0' && argument[1] <= L'9') || argument[1] == L'.');
}

// The invocation goes back with the error so that the caller still learns whether --json was given
// and can report the failure in that form.
ParseResult failure(const Invocation& invocation, std::wstring message) {
    ParseResult result;
    result.invocation = invocation;
    result.error = std::move(message);
    return result;
}

ParseResult success(const Invocation& invocation) {
    ParseResult result;
    result.ok = true;
    result.invocation = invocation;
    return result;
}

// "--name VALUE" or "--name=VALUE": true when `argument` is the option `name`; the value is
// then taken from the argument or from the next one (index advanced).
bool optionWithValue(const std::vector<std::wstring>& arguments, std::size_t& index,
                     std::wstring_view name, std::optional<std::wstring>& value,
                     std::wstring& error) {
    const std::wstring_view argument = arguments[index];
    if (argument.substr(0, name.size()) != name)
        return false;
    // Keeps a longer word from matching by its beginning: "--filename" is not "--file", while
    // "--file=a.ini" is.
    if (argument.size() > name.size() && argument[name.size()] != L'=')
        return false;
    // --file and -f fill the same value, so giving one of each counts as twice. The result is true
    // although there is an error: the argument was this option, and the caller must look at the
    // error instead of trying the next option.
    if (value) {
        error = std::wstring(name) + L" is given twice";
        return true;
    }
    // "--default=" gives an empty value, which is different from no value at all.
    if (argument.size() > name.size()) {
        value = std::wstring(argument.substr(name.size() + 1));
    } else if (index + 1 < arguments.size()) {
        // The next argument is taken as it stands, even with a leading dash, so "--default -5"
        // works. Advancing the index keeps the caller from reading it again as an argument of its
        // own.
        value = arguments[++index];
    } else {
        error = std::wstring(name) + L" needs a value";
        return true;
    }
    return true;
}

// The start-up reads the whole command line itself; refuse a line that it would read otherwise
// than the tool did.
std::wstring disagreementWithStartup(const std::vector<std::wstring>& arguments,
                                     const Invocation& invocation) {
    const TarvoSDK::startup::CommandLineRequest startup =
        TarvoSDK::startup::ScanCommandLine(arguments);
    // In "path -- -I a.ini" the tool sees two operands where the start-up sees an INI file, so the
    // two values differ and the line is refused.
    if (startup.iniFile != invocation.startupIniFile) {
        return L"the start-up reads every argument, also after '--', and would take " +
               Quoted(startup.iniFile.value_or(L"")) +
               L" as the INI file of -I; use --file FILE to name a file, or -I FILE once, "
               L"before '--'";
    }
    // The two can differ in both directions. In "-I a.ini -envvartoken path" the tool saw the
    // switch and the start-up did not; in "path -- -envvartoken" it is the other way round.
    if (startup.tokenSupport != invocation.startupTokenSwitch) {
        if (invocation.startupTokenSwitch)
            return L"the start-up stops reading at the file name of -I and would not see "
                   L"-envvartoken; give -envvartoken before -I";
        return L"the start-up reads every argument, also after '--', and would take "
               L"-envvartoken as its switch; give it before '--'";
    }
    return {};
}

} // namespace

// The order of the checks decides which message the user gets. Errors in options come first, help
// and version are settled before the command is examined, so "get --help" needs no operands, and
// the comparison with the start-up comes last.
ParseResult ParseArguments(const std::vector<std::wstring>& arguments) {
    Invocation invocation;
    std::optional<std::wstring> typeName;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::vector<std::wstring> positionals;
    std::wstring error;
    // --json counts wherever it stands before "--", so that a failure is JSON too.
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != L"--"; ++i)
        invocation.json = invocation.json || arguments[i] == L"--json";

    // The body also advances i when an option takes its value from the next argument.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (optionsEnded) {
            positionals.push_back(argument);
            continue;
        }
        if (argument == L"--") {
            optionsEnded = true;
        } else if (argument == L"--json") {
            invocation.json = true;
        } else if (argument == L"--help" || argument == L"-h") {
            help = true;
        } else if (argument == L"--version") {
            version = true;
        } else if (optionWithValue(arguments, i, L"--file", invocation.file, error) ||
                   optionWithValue(arguments, i, L"-f", invocation.file, error) ||
                   optionWithValue(arguments, i, L"--type", typeName, error) ||
                   optionWithValue(arguments, i, L"--default", invocation.defaultValue, error)) {
            // A true result from optionWithValue covers a malformed use of the option too; only
            // the error text tells them apart.
            if (!error.empty())
                return failure(invocation, error);
        } else if (SwitchOf(argument) == StartupSwitch::IniFile) {
            // This branch has to stand before the last two. There "-I" would be an unknown option,
            // and the same switch written with '/' would become an operand.
            if (invocation.startupIniFile)
                return failure(invocation, L"-I is given twice; the start-up uses only the first");
            if (i + 1 >= arguments.size())
                return failure(invocation, L"-I needs the name of an INI file");
            invocation.startupIniFile = arguments[++i];
        } else if (SwitchOf(argument) == StartupSwitch::TokenSupport) {
            invocation.startupTokenSwitch = true;
        } else if (argument.size() > 1 && argument[0] == L'-' && !looksLikeNumber(argument)) {
            return failure(invocation, L"unknown option " + Quoted(argument) +
                                           L" (see tarvo-ini --help; put '--' before operands "
                                           L"that start with '-')");
        } else {
            // Besides plain words, a lone "-" and negative numbers arrive here.
            positionals.push_back(argument);
        }
    }

    // "help [COMMAND]", "--help", "COMMAND --help" (also "help --help").
    const bool helpCommand = !positionals.empty() && positionals.front() == L"help";
    if (help || helpCommand) {
        invocation.command = Command::Help;
        // The word help is itself a positional, so two of them mean help with one topic.
        if (helpCommand && positionals.size() > 2)
            return failure(invocation, L"usage: tarvo-ini help [COMMAND]");
        // "help get" takes the second positional and "get S K --help" the first. "help --help" has
        // only the word help, which becomes its own topic.
        std::optional<std::wstring> topicName;
        if (helpCommand && positionals.size() == 2)
            topicName = positionals[1];
        else if (help && !positionals.empty())
            topicName = positionals[0];
        if (topicName) {
            const CommandForm* topic = commandNamed(*topicName);
            if (!topic)
                return failure(invocation, L"unknown command " + Quoted(*topicName) +
                                               L" (see tarvo-ini --help)");
            invocation.helpTopic = topic->command;
        }
        return success(invocation);
    }
    // Tested after help, so --help wins when both are given. Operands beside --version are not
    // looked at.
    if (version) {
        invocation.command = Command::Version;
        return success(invocation);
    }
    if (positionals.empty())
        return failure(invocation, L"no command given (see tarvo-ini --help)");
    const CommandForm* form = commandNamed(positionals.front());
    if (!form)
        return failure(invocation, L"unknown command " + Quoted(positionals.front()) +
                                       L" (see tarvo-ini --help)");
    invocation.command = form->command;
    // The command word is dropped, so operand numbers in the table count from the word after it.
    invocation.operands.assign(positionals.begin() + 1, positionals.end());
    if (invocation.operands.size() < form->minOperands ||
        invocation.operands.size() > form->maxOperands)
        return failure(invocation, std::wstring(L"usage: tarvo-ini [options] ") + form->usage +
                                       L" (see tarvo-ini help " + form->name + L")");

    // The type name can only be judged now, because --type may stand before the command it belongs
    // to.
    if (typeName) {
        if (!form->takesType)
            return failure(invocation, L"--type applies to get, set and batch only");
        invocation.type = ValueTypeNamed(*typeName);
        if (!invocation.type)
            return failure(invocation, L"unknown type " + Quoted(*typeName) + L" for --type (" +
                                           std::wstring(AllTypeNames()) + L")");
    }
    if (invocation.defaultValue && form->command != Command::Get)
        return failure(invocation, L"--default applies to get only");
    // set SECTION KEY VALUE names a key; in set SECTION KEY=VALUE... each assignment does.
    std::size_t keyOperand = form->keyOperand;
    // "set S k v" gets its key checked here. With "set S a=1 b=2" the key operand stays 0, and the
    // keys are checked when the assignments are taken apart.
    if (form->command == Command::Set && IsSingleAssignment(invocation.operands))
        keyOperand = 2;
    for (std::size_t operand : {form->sectionOperand, keyOperand}) {
        // Skips a command without such a name and an optional name that was left out, which would
        // otherwise be read past the end of the operands.
        if (operand == 0 || operand > invocation.operands.size())
            continue;
        // The table counts operands from 1, the vector from 0.
        if (isBlankOnly(invocation.operands[operand - 1]))
            return failure(invocation, operand == form->sectionOperand
                                           ? L"the section name is empty"
                                           : L"the key name is empty");
    }

    if (invocation.file) {
        // "--file=" arrives here as a value that is present but empty.
        if (invocation.file->empty())
            return failure(invocation, L"--file needs the name of an INI file");
        if (invocation.startupIniFile)
            return failure(invocation,
                           L"--file and -I both name the INI file; give only one of them");
        if (invocation.startupTokenSwitch)
            return failure(invocation, L"-envvartoken applies to the process-wide manager only, "
                                       L"not to a file given with --file");
    } else if (invocation.UsesIniFile()) {
        // Needed only when the start-up picks the INI file. With --file this comparison is not
        // made, so "-I" after "--" is then simply an operand.
        const std::wstring disagreement = disagreementWithStartup(arguments, invocation);
        if (!disagreement.empty())
            return failure(invocation, disagreement);
    }
    return success(invocation);
}

// Tells the two forms of set apart. With three operands it is several assignments only if both of
// the last two contain '='. So "set S k a=b" stores a=b under k, while "set S a=1 b=2" makes two
// assignments. Any other number of operands gives false.
bool IsSingleAssignment(const std::vector<std::wstring>& operands) {
    return operands.size() == 3 && (operands[1].find(L'=') == std::wstring::npos ||
                                    operands[2].find(L'=') == std::wstring::npos);
}

std::optional<Command> CommandNamed(std::wstring_view name) {
    const CommandForm* form = commandNamed(name);
    return form ? std::optional<Command>(form->command) : std::nullopt;
}

// The view points to a literal in the table and stays valid for the whole run.
std::wstring_view NameOf(Command command) {
    const CommandForm* form = formOf(command);
    return form ? form->name : L"";
}

std::wstring_view UsageOf(Command command) {
    const CommandForm* form = formOf(command);
    return form ? form->usage : L"";
}

} // namespace tarvo_ini
