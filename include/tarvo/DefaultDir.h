// DefaultDir: the fixed table of the host's directory keys, with their default directory ids and
// shell-folder (CSIDL) ids.
#pragma once

#include "tarvo/Export.h"

// Rows are addressed by index, 0 to GetNumDirs() - 1; the order is part of the interface. The
// CSIDL column is adjusted once, when Instance() is first called, to the roaming-profile,
// profile-directory and integrity modes then in force. Every accessor is safe on any thread.
class TARVOCONFIG_API DefaultDir {
public:
    // The singleton, built and adjusted on the first call (thread-safe).
    static const DefaultDir& Instance();

    // Copies answer exactly like the singleton; there is nothing to copy.
    DefaultDir(const DefaultDir& other);
    DefaultDir& operator=(const DefaultDir& other);
    virtual ~DefaultDir();

    // 52.
    int GetNumDirs() const;
    // The INI key of a row, or null outside the table.
    const wchar_t* GetDirIniKey(int index) const;
    // The default directory id of a row, or 0 outside the table.
    int GetDefaultDirID(int index) const;
    // The adjusted CSIDL id of a row, or 0 outside the table.
    int GetDefaultCSID(int index) const;

private:
    // The tests' access to the tables (testing/tarvo/, not installed).
    friend class DefaultDirTestAccess;

    DefaultDir();

    static const wchar_t* dirID[];
    static int defDir[];
    static int defCSID[];
    static const int kDirIDSize;
};
