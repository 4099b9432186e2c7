// The text of --help, of each command's help, and of --version.
#include <string>

#include "Arguments.h"
#include "Run.h"
#include "ValueTypes.h"

namespace tarvo_ini {
namespace {

// What each command does, after its usage line.
const wchar_t* commandDetails(Command command) {
    // Each text is a raw literal: quotes and backslashes print as typed, and a closing parenthesis
    // directly followed by a double quote would end it early. Each one starts and ends with a line
    // break, which CommandHelpText relies on for its spacing.
    switch (command) {
    case Command::Get:
        // These statuses are decided by get in Commands.cpp, so the two change together. "Empty"
        // concerns typed reads only: with the default type string, an empty key prints an empty
        // line with status 0. The default is checked even when the key has a value, so a bad one
        // gives status 2 in that case as well.
        return LR"(
Prints the value of KEY in SECTION.
  --type TYPE      read through the typed operation of TYPE, as the application reads it;
                   the whole text must be a value of TYPE (a bool is a whole number: 0 is
                   false, any other number true), else exit status 2
  --default VALUE  print VALUE (checked against TYPE) when there is no such file, section or
                   key, or the typed value is empty; the exit status is then 0

Exit status: 0 printed; 1 no such file, section or key, or a typed value that is empty;
2 a value that is not valid for TYPE. With --json: an object with the value, or null with
status 1.
)";
    case Command::Set:
        // "Nothing written" rests on the order of steps in set: the structure check and then the
        // parser both run before the put. The function takes its value operand as it stands, so a
        // "-" has to be replaced by the text from standard input before the command runs.
        return LR"(
Stores VALUE as the value of KEY in SECTION, creating the file, the section and the
key when they are missing. A VALUE of "-" is read from standard input, without one final line
break. With KEY=VALUE assignments (set S a=1 b=2), every one is written as one replace of the
file, or none of them when one is refused. Blanks at either end of SECTION and KEY are not stored, and names match without regard
to case.
  --type TYPE      parse VALUE as TYPE and write it through the typed operation, as the
                   application writes it (bool: true/false, yes/no, on/off, 1/0, stored as 1
                   or 0; uint: decimal or 0x hexadecimal; floats with a full stop, stored with
                   six decimals; a list: numbers separated by blanks, as one argument)

Refused, with nothing written and exit status 2: text that TYPE cannot hold; a line break or
NUL anywhere; "=" in KEY; a KEY that starts with "[" or ";"; text that is not valid Unicode (a
byte that is not UTF-8); a file that cannot be written (read-only, or its folder missing or
read-only). The message names the cause.
)";
    case Command::Batch:
        // Only SECTION and KEY need quotes, because VALUE runs to the end of the line. The line
        // set "Main Window" Title Big one means section Main Window, key Title and value Big one.
        return LR"(
Reads change lines from standard input and writes them all as one replace of the file, or
none of them: a line that is refused (as set refuses text) or a write that fails leaves the
file as it was, and the message names the line. Readers of the file see all the changes or
none. Lines:
  set SECTION KEY VALUE      VALUE is the rest of the line (after the blanks that follow KEY)
  unset SECTION KEY
  remove-section SECTION
A SECTION or KEY with blanks is written in double quotes (\" and \\ inside stand for " and
\). Blank lines and lines starting with "#" are skipped.
  --type TYPE      every set line's VALUE is parsed as TYPE, as set --type does
With --json: {"changes": N}.
)";
    case Command::Increment:
        // The lock has to cover the read as well as the write. If two processes could both read 5
        // before either wrote, both would store 6 and one increment would be lost; under the lock
        // the second reads 6 and stores 7. The range counts for the sum too: with a 32-bit int,
        // 2147483647 plus 1 is refused, not wrapped round.
        return LR"(
Adds N (default 1; may be negative) to the integer value of KEY in SECTION and prints the new
value. The read and the write happen under the file's writer lock, so that increments by any
number of processes at once are never lost. A missing or empty KEY counts as 0. A value that
is not a whole number, or a sum beyond the range of an int, is refused with exit status 2 and
nothing written. With --json: {"section", "key", "value"}.
)";
    case Command::Unset:
        // Matches unset in Commands.cpp, which asks for the key first and returns before any
        // delete when it is not there. Status 0 therefore does not tell a script whether something
        // was deleted; only "removed" does. A delete that was tried and failed is still an error.
        return LR"(
Deletes KEY from SECTION. A key, section or file that is not there is not an error:
nothing is written and the exit status is 0 (with --json, "removed" is false), as with
remove-section.
)";
    case Command::RemoveSection:
        // Follows the same rule as unset, with the section as the thing looked up. The JSON object
        // has no "key" here, as the command takes none.
        return LR"(
Deletes SECTION with all its keys (every copy of it in the file). A section or file that
is not there is not an error: nothing is written and the exit status is 0 (with --json,
"removed" is false), as with unset.
)";
    case Command::Sections:
        // A file that exists but has no sections is a success with no lines, or an empty array
        // with --json. If the file holds [Main] and later [MAIN], only Main is listed.
        return LR"(
Lists the sections of the file, one per line, each once in the spelling of its first
appearance. Exit status 1 when there is no such file.
)";
    case Command::Keys:
        // A section that exists without keys prints nothing and gives status 0, so an empty output
        // alone does not mean that the section is missing. Names that differ only in case count as
        // one key.
        return LR"(
Lists the keys of SECTION, one per line, each once. Exit status 1 when there is no such
file or section.
)";
    case Command::List:
        // The shape of the JSON depends on the operand: with SECTION it is one object of keys and
        // string values, without it an object that holds one such object per section. A script
        // that reads it has to know which form it asked for.
        return LR"(
Prints KEY=VALUE lines of SECTION, or of every section under a [SECTION] line (with
--json, an object). Exit status 1 when there is no such file or section.
)";
    case Command::Exists:
        // A missing key, section and file all give 1 and are not told apart; get is the command
        // whose message names what is absent.
        return LR"(
Answers with its exit status only: 0 when SECTION (or KEY in it) exists, 1 when it, or
the file, does not. With --json: {"exists": true or false}.
)";
    case Command::Watch:
        // A reader must not count on one line per write: if a key goes from 5 to 6 and then to 7
        // before anything is shown, one line with 7 appears and the 6 is never seen. Unlike the
        // other commands that read, this one does not need the file to exist at the start.
        return LR"(
Prints one line for each change of the file, of SECTION or of KEY in it, until interrupted
(Ctrl+C): whoever changes it, this tool, the application, another program or an editor. Only
what reads would see differently is shown: a write of the value a key has, or a rewrite that
only moves comments, shows nothing. Changes that come faster than they are shown are shown
together, each key once with its latest value.
  key-added [SECTION] KEY=NEW
  key-changed [SECTION] KEY=NEW (was OLD)
  key-deleted [SECTION] KEY (was OLD)
  section-added [SECTION]
  section-deleted [SECTION]
With --json, one object per line: {"change": "key-changed", "section": ..., "key": ...,
"old": ..., "new": ...} (old is null for an added key, new for a deleted one; a section's
change has neither key nor values). The file and its folder need not exist yet.

Exit status: 0 when interrupted; 2 a name that no file can hold, a file that cannot be
watched, or output that cannot be written.
)";
    case Command::Path:
        // Describes the output of RunPathCommand, which asks the manager and so reports the file
        // that the other commands would use with the same options.
        return LR"(
Shows the INI file in use and who chose it (--file, -I or the default) with the rule
for a relative name, whether it exists, the profile mode and folder behind the default file,
and the library in use.
)";
    case Command::Dirs:
        // RunDirsCommand takes no manager, so the table does not depend on which INI file is in
        // use.
        return LR"(
Shows the DefaultDir table: index, INI key, default directory id and CSIDL id.
)";
    case Command::Help:
        return LR"(
Shows the general help, or the help of COMMAND (also: tarvo-ini COMMAND --help).
)";
    default:
        // A command without a text still gets its usage line and the paragraph about the file from
        // CommandHelpText.
        return L"";
    }
}

} // namespace

std::wstring VersionText() {
    // Each char is widened on its own, without decoding, so the version has to be plain ASCII:
    // "1.2" becomes L"1.2", but a UTF-8 letter of two bytes would become two wrong characters.
    const std::string version = TARVO_INI_VERSION;
    return std::wstring(version.begin(), version.end());
}

// The result is the usage line, a blank line, the details, another blank line and the paragraph
// about the file. Making a std::wstring of the usage turns the whole chain into string
// concatenation; two bare literals could not be added.
std::wstring CommandHelpText(Command command) {
    // Each text of commandDetails starts with a line break: a blank line after the usage.
    return L"usage: tarvo-ini [options] " + std::wstring(UsageOf(command)) + L"\n" +
           commandDetails(command) +
           L"\nThe file: --file PATH (-f PATH) uses exactly PATH, a relative PATH from the "
           L"current folder;\nwithout it, the process-wide manager's file (-I FILE: a relative "
           L"FILE in the default INI\nfolder, \".ini\" appended). Every option: tarvo-ini "
           L"--help.\n";
}

std::wstring HelpText() {
    // Here the text starts right after the parenthesis, because the usage must be the first line
    // of the output. The command list, the type names and the exit statuses repeat what the code
    // does elsewhere, and no compiler check ties them together: a new command needs its line here,
    // its text in commandDetails and its usage in UsageOf, and a new type its name under --type.
    // The default type named below is the one that get and set fall back to.
    return LR"(usage: tarvo-ini [options] COMMAND [ARGUMENTS]

Reads and changes Tarvo settings files (INI files) through ConfigManager, as the
application and its plug-ins do. tarvo-ini help COMMAND (or COMMAND --help) tells more.

Commands:
  get SECTION KEY          print the value of KEY (--default VALUE when there is none)
  set SECTION KEY VALUE    store VALUE as the value of KEY (creates the file, section and key);
                           a VALUE of "-" is read from standard input
  set SECTION KEY=VALUE... several values in one write, all or nothing
  unset SECTION KEY        delete KEY; nothing to delete is no error (exit status 0)
  remove-section SECTION   delete SECTION with all its keys; nothing to delete is no error
  sections                 list the sections, one per line
  keys SECTION             list the keys of SECTION, one per line
  list [SECTION]           KEY=VALUE lines of SECTION, or of every section under [SECTION]
  exists SECTION [KEY]     exit status 0 when SECTION (or KEY in it) exists, 1 when not
  batch                    set/unset/remove-section lines from standard input, as one
                           write: all or nothing
  incr SECTION KEY [N]     add N (default 1) to an integer value, atomically across
                           processes; prints the new value
  watch [SECTION [KEY]]    one line per change of the file (of SECTION, of KEY) until
                           interrupted
  path                     the INI file in use, who chose it, the profile mode and folder
                           behind the default file, and the library in use
  dirs                     the DefaultDir table: index, key, directory id, CSIDL id
  help [COMMAND]           this text, or the help of COMMAND

Options:
  --file PATH, -f PATH
                 use exactly the INI file PATH instead of the process-wide manager's file:
                 a relative PATH is taken from the current folder (not from the default INI
                 folder), and nothing is appended to it (no ".ini")
  --type TYPE    read and write through the typed operations; TYPE is one of
                 string|int|uint|bool|float|int-list|uint-list|float-list (default: string).
                 set refuses text that TYPE cannot hold and then writes nothing; get exits
                 with status 2 when the stored text is not wholly a value of TYPE. bool takes
                 true/false, yes/no, on/off or 1/0 and is stored as 1 or 0; uint takes
                 decimal or 0x hexadecimal; floats take a full stop and are stored with six
                 decimals; a list is numbers separated by blanks, given as one argument.
  --default VALUE
                 get: print VALUE when there is no value
  --json         machine-readable output: one JSON value on standard output for every
                 outcome (null when the section or key is absent, {"error": ...} on failure)
  --help, -h     this text, or with a command that command's help
  --version      the version
  --             every later argument is an operand, even when it starts with '-'

Without --file, tarvo-ini uses the process-wide manager (getCfgMgr), whose first use runs the
start-up as in the application: it reads the switches below from the whole command line, and
in per-user profile mode it moves a settings file of another installation aside (".backup").
A file that this installation creates records its folder as [Directories] InstallPath, so
the next start keeps it.
  -I FILE        use FILE as the INI file, by the library's rule: a relative FILE is taken in
                 the default INI folder, and ".ini" is appended unless FILE ends in it
  -envvartoken   switch environment-variable token support on (also with '/', any case)
Give them once and before '--': the start-up reads them wherever they stand.

The default file lives in the per-user profile folder (TARVOUTIL_PROFILE_DIRS=1, the default;
TARVOUTIL_ROAMING=1 for roaming application data) or in a language folder beside the library
(TARVOUTIL_PROFILE_DIRS=0); `tarvo-ini path` shows where.

Exit status: 0 success (also a delete that found nothing to delete, and a watch that was
interrupted); 1 no such file, section or key (or a typed value that is empty); 2 bad usage,
refused input, a value that is not valid for TYPE, a failed write, or a file that cannot be
watched. Every failure prints one line on standard error that names the cause.
)";
}

} // namespace tarvo_ini
