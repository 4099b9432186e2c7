// Sections and keys: tarvo_exists, the deletes, and the lists of section and key names.
#include <mutex>
#include <string>
#include <vector>

#include "config/capi/Call.h"
#include "config/capi/Handle.h"
#include "config/capi/Text.h"
#include "config/capi/Writes.h"

using namespace tarvo_capi;

namespace {

// Asks the manager for the path, so it is called with the handle's lock held.
tarvo_status reportNoSection(tarvo_settings& settings, const std::wstring& section) {
    return Report(TARVO_ABSENT, "no " + SectionPlace(section, settings.path()));
}

// A NULL `key` asks about the section alone. An empty key text is not the same as NULL: it is
// looked up as a key name.
template <typename Char>
tarvo_status exists(tarvo_settings* settings, const Char* section, const Char* key) {
    return Guarded([&]() -> tarvo_status {
        Names names;
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        if (const tarvo_status status = TakeText(section, "section", names.section))
            return status;
        // TakeText refuses NULL, so it may be called for the key only when there is one.
        if (key) {
            if (const tarvo_status status = TakeText(key, "key", names.key))
                return status;
        }
        // Taken after the arguments are converted, so bad arguments are reported without waiting
        // for another call on the handle.
        const tarvo_settings::Use hold(*settings);
        if (!key)
            return settings->hasSection(names.section) ? TARVO_OK
                                                       : reportNoSection(*settings, names.section);
        return settings->hasKey(names.section, names.key)
                   ? TARVO_OK
                   : Report(TARVO_ABSENT,
                            "no " + KeyPlace(names.section, names.key, settings->path()));
    });
}

// Deletes only after finding the key, so that the caller can tell a deletion (TARVO_OK) from a key
// that was not there (TARVO_ABSENT).
template <typename Char>
tarvo_status deleteKey(tarvo_settings* settings, const Char* section, const Char* key) {
    return Guarded([&]() -> tarvo_status {
        Names names;
        if (const tarvo_status status = TakeNames(settings, section, key, names))
            return status;
        // Comes before the search for the key: a handle that may not write gets that refusal even
        // when the key is missing.
        if (const tarvo_status status = CheckWritable(*settings))
            return status;
        // One lock covers the search and the deletion, so no other call on this handle can remove
        // the key or change the current section between them.
        const tarvo_settings::Use hold(*settings);
        // Nothing to delete is no failure, but the caller learns it; nothing is written then.
        if (!settings->hasKey(names.section, names.key))
            return Report(TARVO_ABSENT,
                          "no " + KeyPlace(names.section, names.key, settings->path()));
        // The manager's deleteKey takes no section, so in() has to choose it first.
        return WriteResult(settings->in(names.section).deleteKey(names.key.c_str()), *settings);
    });
}

// Follows the same order as deleteKey: arguments, permission to write, lock, search, deletion.
template <typename Char> tarvo_status deleteSection(tarvo_settings* settings, const Char* section) {
    return Guarded([&]() -> tarvo_status {
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        std::wstring name;
        if (const tarvo_status status = TakeText(section, "section", name))
            return status;
        if (const tarvo_status status = CheckWritable(*settings))
            return status;
        const tarvo_settings::Use hold(*settings);
        if (!settings->hasSection(name))
            return reportNoSection(*settings, name);
        // The section is passed by name, so the manager's current section need not be set first.
        return WriteResult(settings->manager.deleteSection(name.c_str()), *settings);
    });
}

// A file without sections is a success: the result is a single NUL, with a needed size of 1 and a
// count of 0.
template <typename Char>
tarvo_status sections(tarvo_settings* settings, Char* buffer, std::size_t size, std::size_t* needed,
                      std::size_t* count) {
    return Guarded([&]() -> tarvo_status {
        // Zeroed before the first check that can fail, so `*count` is 0 after a failure. That
        // includes a buffer that is too small, where `needed` tells the size to allocate.
        if (count)
            *count = 0;
        if (const tarvo_status status = StartBuffer(buffer, size, needed))
            return status;
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        const tarvo_settings::Use hold(*settings);
        return GiveNames(settings->sectionNames(), buffer, size, needed, count);
    });
}

// Differs from sections in that an empty result needs a second look, because the section itself
// may be missing.
template <typename Char>
tarvo_status keys(tarvo_settings* settings, const Char* section, Char* buffer, std::size_t size,
                  std::size_t* needed, std::size_t* count) {
    return Guarded([&]() -> tarvo_status {
        if (count)
            *count = 0;
        // The buffer is emptied before the handle and the section name are checked, so that a
        // caller who ignores the status finds an empty text and not old contents.
        if (const tarvo_status status = StartBuffer(buffer, size, needed))
            return status;
        if (const tarvo_status status = CheckHandle(settings))
            return status;
        std::wstring name;
        if (const tarvo_status status = TakeText(section, "section", name))
            return status;
        const tarvo_settings::Use hold(*settings);
        // Usually the only read. The section is looked up separately only when no key names came
        // back, and under the same lock.
        const std::vector<std::wstring> names = settings->keyNames(name);
        // A section without keys and a missing one give the same empty list.
        if (names.empty() && !settings->hasSection(name))
            return reportNoSection(*settings, name);
        // Reached with an empty list only when the section exists, which then gives TARVO_OK and a
        // count of 0.
        return GiveNames(names, buffer, size, needed, count);
    });
}

} // namespace

extern "C" {

// Passes a NULL `key` through unchanged, as NULL has a meaning of its own in exists.
tarvo_status tarvo_exists(tarvo_settings* settings, const char* section, const char* key) {
    return exists(settings, section, key);
}

tarvo_status tarvo_exists_w(tarvo_settings* settings, const wchar_t* section, const wchar_t* key) {
    return exists(settings, section, key);
}

tarvo_status tarvo_delete_key(tarvo_settings* settings, const char* section, const char* key) {
    return deleteKey(settings, section, key);
}

tarvo_status tarvo_delete_key_w(tarvo_settings* settings, const wchar_t* section,
                                const wchar_t* key) {
    return deleteKey(settings, section, key);
}

tarvo_status tarvo_delete_section(tarvo_settings* settings, const char* section) {
    return deleteSection(settings, section);
}

tarvo_status tarvo_delete_section_w(tarvo_settings* settings, const wchar_t* section) {
    return deleteSection(settings, section);
}

// `size` and `needed` are in bytes here and in wide characters in the _w twin; `count` is a number
// of names in both.
tarvo_status tarvo_sections(tarvo_settings* settings, char* buffer, size_t size, size_t* needed,
                            size_t* count) {
    return sections(settings, buffer, size, needed, count);
}

tarvo_status tarvo_sections_w(tarvo_settings* settings, wchar_t* buffer, size_t size,
                              size_t* needed, size_t* count) {
    return sections(settings, buffer, size, needed, count);
}

tarvo_status tarvo_keys(tarvo_settings* settings, const char* section, char* buffer, size_t size,
                        size_t* needed, size_t* count) {
    return keys(settings, section, buffer, size, needed, count);
}

tarvo_status tarvo_keys_w(tarvo_settings* settings, const wchar_t* section, wchar_t* buffer,
                          size_t size, size_t* needed, size_t* count) {
    return keys(settings, section, buffer, size, needed, count);
}

} // extern "C"
