// What a tarvo_settings handle is: a manager of its own on exactly one file, the reads that the
// interface needs in one engine call each, and the lock that serialises the handle's calls.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/ConfigManager.h"
#include "tarvo/tarvo.h"

namespace tarvo_capi {

// A manager whose INI file is exactly the path given (the rule that ConfigManager offers to
// derived classes), never a name in the default folder.
class ManagerOnPath : public ConfigManager {
public:
    explicit ManagerOnPath(const std::wstring& path);
    // Drops the cache of section names, so that the next sectionExists reads the file again and
    // sees sections that others added or removed.
    void forgetSectionNames();
};

} // namespace tarvo_capi

// Every operation runs with `lock` held; the manager's current section is set by each call
// that needs one.
struct tarvo_settings {
    explicit tarvo_settings(const std::wstring& path) : manager(path) {}

    // The file's path, as the engine names it.
    const wchar_t* path() { return manager.getIniFile(); }

    // The stored text of `key` in `section`; nullopt when the file, the section or the key is
    // missing. One read: an empty value and a missing key are told apart by the engine's
    // fallback, a text that no value can hold.
    std::optional<std::wstring> value(const std::wstring& section, const std::wstring& key);

    // The file's section names, and the key names of a section, in file order, each name once
    // (case folded as the engine folds it). One read each.
    std::vector<std::wstring> sectionNames();
    std::vector<std::wstring> keyNames(const std::wstring& section);

    bool hasSection(const std::wstring& section);
    bool hasKey(const std::wstring& section, const std::wstring& key);

    // The manager, with `section` as its current section.
    ConfigManager& in(const std::wstring& section);

    std::mutex lock;
    tarvo_capi::ManagerOnPath manager;
};
