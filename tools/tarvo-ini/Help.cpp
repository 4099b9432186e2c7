// The text of --help and --version.
#include <string>

#include "tools/tarvo-ini/Run.h"
#include "tools/tarvo-ini/ValueTypes.h"

namespace tarvo_ini {

std::wstring VersionText() {
    const std::string version = TARVO_INI_VERSION;
    return std::wstring(version.begin(), version.end());
}

std::wstring HelpText() {
    return LR"(usage: tarvo-ini [options] COMMAND [ARGUMENTS]

Reads and changes Tarvo settings files (INI files) through ConfigManager, as the
application and its plug-ins do.

Commands:
  get SECTION KEY          print the value of KEY
  set SECTION KEY VALUE    store VALUE as the value of KEY (creates the file, section and key)
  unset SECTION KEY        delete KEY
  remove-section SECTION   delete SECTION with all its keys
  sections                 list the sections, one per line
  keys SECTION             list the keys of SECTION, one per line
  list [SECTION]           KEY=VALUE lines of SECTION, or of every section under [SECTION]
  exists SECTION [KEY]     exit status 0 when SECTION (or KEY in it) exists, 1 when not
  path                     the INI file in use, who chose it, the profile mode and folder
                           behind the default file, and the library in use
  dirs                     the DefaultDir table: index, key, directory id, CSIDL id

Options:
  --file PATH    use the INI file PATH instead of the process-wide manager's file. A
                 relative PATH is taken in the current folder (not in the default INI
                 folder), and ".ini" is appended unless PATH ends in it (any case).
  --type TYPE    read and write through the typed operations; TYPE is one of
                 string|int|uint|bool|float|int-list|uint-list|float-list (default: string).
                 set refuses text that TYPE cannot hold and then writes nothing. bool takes
                 true/false, yes/no, on/off or 1/0 and is stored as 1 or 0; uint takes
                 decimal or 0x hexadecimal; floats take a full stop and are stored with six
                 decimals; a list is numbers separated by blanks, given as one argument.
  --json         machine-readable output (one JSON value per run)
  --help, -h     this text
  --version      the version
  --             every later argument is an operand, even when it starts with '-'

Without --file, tarvo-ini uses the process-wide manager (getCfgMgr), whose first use runs the
start-up as in the application: it reads the switches below from the whole command line, and
in per-user profile mode it moves a settings file of another installation aside (".backup").
  -I FILE        use FILE as the INI file (a relative FILE is taken in the default INI folder)
  -envvartoken   switch environment-variable token support on (also with '/', any case)
Give them once and before '--': the start-up reads them wherever they stand.

The default file lives in the per-user profile folder (TARVOUTIL_PROFILE_DIRS=1, the default;
TARVOUTIL_ROAMING=1 for roaming application data) or in a language folder beside the library
(TARVOUTIL_PROFILE_DIRS=0); `tarvo-ini path` shows where.

Exit status: 0 success; 1 the section or key is absent (or holds no value of TYPE);
2 bad usage, refused input, a value that is not valid for TYPE, or a failed write.
)";
}

} // namespace tarvo_ini
