// The registry of entries that new files start with, and the start of such a file.
#include "tarvoutil/NewFileEntries.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "rules/InputRules.h"
#include "rules/PathRules.h"
#include "tarvoutil/RegistryTesting.h"
#include "util/ini/Edits.h"
#include "util/ini/NewFileSeed.h"

namespace TarvoSDK {
namespace Util {
namespace {

// Entries by the file's comparison key, as the rules of token support are kept.
struct EntryRegistry {
    // Register, EntriesOf and ClearNewFileEntries all lock this, shared to look and exclusive to
    // change `entries`.
    mutable std::shared_mutex mutex;
    // Each list keeps the order of first registration, which is the order in which SeedNewFile
    // applies the entries.
    std::unordered_map<std::wstring, std::vector<NewFileEntries::Entry>> entries;
};

EntryRegistry& registry() {
    static EntryRegistry instance;
    return instance;
}

// Register and EntriesOf both build their key here, so spellings that the path rules treat as one
// file share one list. A null name counts as an empty one.
std::wstring keyOf(const wchar_t* file) {
    return pathrules::ComparisonKey(file ? file : L"", pathrules::NativeStyle());
}

} // namespace

NewFileEntries::NewFileEntries() = default;

NewFileEntries& NewFileEntries::Instance() {
    static NewFileEntries instance;
    return instance;
}

// Keeps one value per section and key of a file: registering `Main`/`Mode` with 1 and then with 2
// leaves one entry holding 2, in its old place. Names are compared exactly, so `main` would make a
// second entry. False means that the file key was empty or a text was refused, and nothing was
// stored.
bool NewFileEntries::Register(const std::wstring& iniFile, const std::wstring& section,
                              const std::wstring& key, const std::wstring& value) {
    std::wstring fileKey = keyOf(iniFile.c_str());
    if (fileKey.empty() || !ini::IsSafeSection(section) || !ini::IsSafeKey(key) ||
        !ini::IsSafeValue(value))
        return false;
    EntryRegistry& r = registry();
    {
        // Managers register the same entry again and again; they need not wait for each other.
        const std::shared_lock<std::shared_mutex> lock(r.mutex);
        const auto found = r.entries.find(fileKey);
        if (found != r.entries.end()) {
            for (const Entry& entry : found->second) {
                if (entry.section == section && entry.key == key && entry.value == value)
                    return true;
            }
        }
    }
    // A shared lock cannot be upgraded, so it was released first; another thread may have added
    // the entry in between, and the list is searched again before anything is appended.
    const std::unique_lock<std::shared_mutex> lock(r.mutex);
    std::vector<Entry>& list = r.entries[std::move(fileKey)];
    for (Entry& entry : list) {
        if (entry.section == section && entry.key == key) {
            entry.value = value;
            return true;
        }
    }
    list.push_back(Entry{section, key, value});
    return true;
}

// Gives a copy, so the caller can walk the entries without the lock while other threads register.
std::vector<NewFileEntries::Entry> NewFileEntries::EntriesOf(const wchar_t* iniFile) const {
    EntryRegistry& r = registry();
    const std::wstring fileKey = keyOf(iniFile);
    const std::shared_lock<std::shared_mutex> lock(r.mutex);
    const auto found = r.entries.find(fileKey);
    return found == r.entries.end() ? std::vector<Entry>() : found->second;
}

void RegistryTesting::ClearNewFileEntries() {
    EntryRegistry& r = registry();
    const std::unique_lock<std::shared_mutex> lock(r.mutex);
    r.entries.clear();
}

} // namespace Util

namespace ini {

std::shared_ptr<const Document> SeedNewFile(const Document& empty, const wchar_t* file,
                                            const os::TextConventions& conventions) {
    const std::vector<Util::NewFileEntries::Entry> entries =
        Util::NewFileEntries::Instance().EntriesOf(file);
    if (entries.empty())
        return nullptr;
    // Stays null until an edit changes something, so a file whose entries all fail to apply gives
    // null, as one without entries does.
    std::shared_ptr<const Document> document;
    for (const Util::NewFileEntries::Entry& entry : entries) {
        // Stored as a write of the value stores it, but exactly: no token is put in its place.
        EditRequest request;
        request.kind = EditRequest::Kind::SetValue;
        request.section = NameArgument(entry.section.c_str());
        request.key = NameArgument(entry.key.c_str());
        request.value = entry.value;
        request.sectionSpelling = WithoutLeadingBlanks(entry.section.c_str());
        request.keySpelling = WithoutLeadingBlanks(entry.key.c_str());
        // Each edit builds on the document of the last successful one, the first on `empty`. An
        // entry with any other outcome than Changed is skipped, and the later ones are still
        // tried.
        EditResult edit = ApplyEdit(document ? *document : empty, request, conventions);
        if (edit.outcome == EditOutcome::Changed)
            document = std::move(edit.document);
    }
    return document;
}

} // namespace ini
} // namespace TarvoSDK
