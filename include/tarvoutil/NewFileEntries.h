// Entries that an INI file starts with: for a registered file, the write that creates it stores
// them too, in the same atomic replace, so that no reader ever sees the new file without them.
#pragma once

#include <string>
#include <vector>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

// Per INI file: a list of section, key and value. A write of a value (not a delete) that finds
// no file at the registered path creates it with these entries, in the order registered, and
// then applies its own value, which wins where it names the same key. Values are stored exactly
// as registered: token support never replaces a folder in them by its token. A file that
// exists is never changed by them, and a delete on a missing file still creates nothing.
//
// Threads: every member may be called from any thread.
class TARVOUTIL_API NewFileEntries {
public:
    struct Entry {
        std::wstring section;
        std::wstring key;
        std::wstring value;
    };

    static NewFileEntries& Instance();

    // Records that `iniFile` starts with `value` as the value of `key` in `section`; replaces the
    // value of an entry with the same section and key. Paths compare as TarvoSDK::Util::Path
    // compares them by text (separators, ".", "..", and case on Windows). Returns false, and
    // records nothing, for an empty file name and for text that a write refuses (a line break or
    // NUL anywhere, "=" in the key, a key that starts with "[" or ";").
    bool Register(const std::wstring& iniFile, const std::wstring& section, const std::wstring& key,
                  const std::wstring& value);
    // The entries of `iniFile`, in the order registered; empty when it has none.
    std::vector<Entry> EntriesOf(const wchar_t* iniFile) const;

    NewFileEntries(const NewFileEntries&) = delete;
    NewFileEntries& operator=(const NewFileEntries&) = delete;

private:
    NewFileEntries();
};

} // namespace Util
} // namespace TarvoSDK
