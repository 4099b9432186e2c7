/* tarvo.h: the C interface of the Tarvo configuration library.
 *
 * For callers that cannot use the C++ classes across a library boundary: plug-ins built with
 * another compiler, and other languages through their foreign-function interfaces. Plain C
 * (C11; it compiles as C++ too), exported from tarvoconfig; no C++ type, exception or
 * allocation crosses it. It works on the same engine as ConfigManager, with the same
 * guarantees: every write is atomic and on the disk when it returns, writers of one file in any
 * thread or process exclude each other, and input that would change the file's structure is
 * refused.
 *
 * Text: the functions without a suffix take and give UTF-8; those ending in _w take and give
 * wide text (wchar_t: UTF-16 on Windows, UTF-32 elsewhere). Text passed in ends with a NUL;
 * UTF-8 that is not valid is refused with TARVO_INVALID_ARGUMENT. Text given back is valid
 * UTF-8 (a character of the file that UTF-8 cannot hold, such as a lone UTF-16 surrogate,
 * comes out as U+FFFD). Section and key names match without regard to case, with blanks at
 * either end ignored, as ConfigManager matches them.
 *
 * Results: every function returns a tarvo_status, TARVO_OK (0) on success; tarvo_last_error()
 * then says in words what happened. Out-parameters are given their "nothing" value (NULL, 0,
 * the fallback, the empty text) before anything can fail.
 *
 * Buffers: a function that gives text or names takes a buffer, its size (bytes for UTF-8,
 * wchar_t units for the _w forms) and `needed`, which receives (when not NULL) the size that
 * the whole result needs, its final NUL included. When the buffer is smaller (a NULL buffer of
 * size 0 asks for the size alone), the result is TARVO_BUFFER_TOO_SMALL and the buffer holds
 * the empty text, when it has room for it. Another writer may make the text longer between two
 * calls: call again with the new size.
 *
 * Threads: every function may be called on any thread. Calls on one handle are serialised by
 * the handle itself; tarvo_close must not run while another call uses the same handle.
 *
 * Versions: TARVO_API_VERSION is the version of this header, tarvo_api_version() that of the
 * library loaded. A library serves every header of its own version or a lower one: a later
 * version only adds functions and status codes and never changes those that exist. Treat a
 * status that you do not know as a failure.
 *   version 1  the calls of values, lists, names and handles
 *   version 2  change notification: tarvo_watch and its calls
 *   version 3  changes that belong together: tarvo_begin_batch and tarvo_commit, tarvo_update,
 *              tarvo_snapshot, and the status TARVO_READ_ONLY
 */
#ifndef TARVO_TARVO_H
#define TARVO_TARVO_H

/* NOLINTBEGIN(modernize-*): the C forms of a header that C compilers read as well. */

#include <stddef.h>
#include <stdint.h>

#include "tarvo/Export.h"

#define TARVO_API_VERSION 3

#ifdef __cplusplus
extern "C" {
#endif

/* A settings file opened for reading and writing. */
typedef struct tarvo_settings tarvo_settings;

typedef int tarvo_status;

enum tarvo_status_code {
    TARVO_OK = 0,
    /* The file, the section or the key is not there; reads give their fallback. */
    TARVO_ABSENT = 1,
    /* A null handle, name or pointer where one is needed, UTF-8 that is not valid, an empty
     * path, a size beyond what the library can take. */
    TARVO_INVALID_ARGUMENT = 2,
    /* A section, key or value that would change the file's structure: a line break or NUL
     * anywhere, "=" in a key, a key that starts with "[" or ";". Nothing was written. */
    TARVO_REFUSED = 3,
    /* The stored text is not wholly a value of the type that was asked for. */
    TARVO_WRONG_TYPE = 4,
    /* The caller's buffer cannot hold the whole result; `needed` or `count` says how much. */
    TARVO_BUFFER_TOO_SMALL = 5,
    /* The file could not be written (missing folder, read-only file or folder, full disk, a
     * file that another program holds); the old file is whole. */
    TARVO_IO_ERROR = 6,
    TARVO_OUT_OF_MEMORY = 7,
    /* A failure that none of the codes above describes. */
    TARVO_INTERNAL_ERROR = 8,
    /* A write through a snapshot's handle, which only reads (version 3). */
    TARVO_READ_ONLY = 9
};

/* --- Version and errors ---------------------------------------------------------------------
 * These three never fail and leave the thread's last error as it is. */

/* The version of the interface that the library provides (TARVO_API_VERSION of its header). */
TARVOCONFIG_API int tarvo_api_version(void);

/* A short, constant English name of a status ("ok", "absent", ...); "unknown status" for a
 * code this library does not know. */
TARVOCONFIG_API const char* tarvo_status_text(tarvo_status status);

/* What the last call of this interface on this thread did, in UTF-8: the empty text after
 * TARVO_OK, else a message that names the file, section or key concerned. Valid until the
 * next call of this interface on this thread. */
TARVOCONFIG_API const char* tarvo_last_error(void);

/* --- Opening a file ---------------------------------------------------------------------------
 * A handle names one file; opening neither reads nor creates it (the first write creates it,
 * its folder must exist). *settings is NULL unless the result is TARVO_OK. */

/* A handle on exactly `path`: a relative path is taken from the current folder at this call,
 * and nothing is appended (unlike ConfigManager::setIniFile). */
TARVOCONFIG_API tarvo_status tarvo_open(const char* path, tarvo_settings** settings);
TARVOCONFIG_API tarvo_status tarvo_open_w(const wchar_t* path, tarvo_settings** settings);

/* A handle on the file of the process-wide manager (getCfgMgr(), whose first call runs the
 * process start-up). The handle has its own current section: the manager's stays as it is. */
TARVOCONFIG_API tarvo_status tarvo_open_default(tarvo_settings** settings);

/* Releases the handle; writes nothing (every write is already on the disk). NULL is accepted. */
TARVOCONFIG_API tarvo_status tarvo_close(tarvo_settings* settings);

/* The full path of the handle's file. */
TARVOCONFIG_API tarvo_status tarvo_path(tarvo_settings* settings, char* buffer, size_t size,
                                        size_t* needed);
TARVOCONFIG_API tarvo_status tarvo_path_w(tarvo_settings* settings, wchar_t* buffer, size_t size,
                                          size_t* needed);

/* --- Reading values ---------------------------------------------------------------------------
 * A read gives the value of `key` in `section`:
 *   TARVO_OK          the value
 *   TARVO_ABSENT      the file, the section or the key is missing, or a number or boolean is
 *                     empty: the fallback (a text value may be empty: that is TARVO_OK)
 *   TARVO_WRONG_TYPE  the stored text is not wholly a value of the type: the fallback
 * A file that cannot be read reads as missing, as the profile functions read it.
 *
 * A typed read takes the whole stored text (the engine reads values without blanks at either
 * end) and nothing else, never through a locale:
 *   int     an optional + or -, decimal digits: -2147483648 to 2147483647
 *   uint    decimal digits, or 0x and hexadecimal digits: 0 to 4294967295; no sign
 *   bool    as int: 0 is false, any other number true (ConfigManager writes 1 and 0; words
 *           such as "true" are no booleans, and ConfigManager would read them as false)
 *   double  an optional sign and decimal digits with an optional full stop, fraction and
 *           exponent (2, -0.5, 1e-7), or inf, infinity, nan (any case); a double's range
 * ConfigManager's own reads are lenient (it reads "12abc" as the int 12): these refuse such
 * text with TARVO_WRONG_TYPE. */

/* The text, or `fallback` (NULL: the empty text) when it is absent. */
TARVOCONFIG_API tarvo_status tarvo_get_text(tarvo_settings* settings, const char* section,
                                            const char* key, const char* fallback, char* buffer,
                                            size_t size, size_t* needed);
TARVOCONFIG_API tarvo_status tarvo_get_text_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, const wchar_t* fallback,
                                              wchar_t* buffer, size_t size, size_t* needed);

TARVOCONFIG_API tarvo_status tarvo_get_int(tarvo_settings* settings, const char* section,
                                           const char* key, int32_t fallback, int32_t* value);
TARVOCONFIG_API tarvo_status tarvo_get_int_w(tarvo_settings* settings, const wchar_t* section,
                                             const wchar_t* key, int32_t fallback, int32_t* value);
TARVOCONFIG_API tarvo_status tarvo_get_uint(tarvo_settings* settings, const char* section,
                                            const char* key, uint32_t fallback, uint32_t* value);
TARVOCONFIG_API tarvo_status tarvo_get_uint_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, uint32_t fallback,
                                              uint32_t* value);
/* *value is 1 for true, 0 for false. */
TARVOCONFIG_API tarvo_status tarvo_get_bool(tarvo_settings* settings, const char* section,
                                            const char* key, int fallback, int* value);
TARVOCONFIG_API tarvo_status tarvo_get_bool_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, int fallback, int* value);
TARVOCONFIG_API tarvo_status tarvo_get_double(tarvo_settings* settings, const char* section,
                                              const char* key, double fallback, double* value);
TARVOCONFIG_API tarvo_status tarvo_get_double_w(tarvo_settings* settings, const wchar_t* section,
                                                const wchar_t* key, double fallback, double* value);

/* --- Reading lists ----------------------------------------------------------------------------
 * A list is elements of its type (as above) separated by blanks (spaces, tabs); the empty text
 * is the empty list. *count receives the number of elements; they are stored when at most
 * `capacity` of them (values NULL and capacity 0 ask for the count alone), else the result is
 * TARVO_BUFFER_TOO_SMALL and nothing is stored. TARVO_ABSENT and TARVO_WRONG_TYPE leave
 * *count 0. */

TARVOCONFIG_API tarvo_status tarvo_get_int_list(tarvo_settings* settings, const char* section,
                                                const char* key, int32_t* values, size_t capacity,
                                                size_t* count);
TARVOCONFIG_API tarvo_status tarvo_get_int_list_w(tarvo_settings* settings, const wchar_t* section,
                                                  const wchar_t* key, int32_t* values,
                                                  size_t capacity, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_get_uint_list(tarvo_settings* settings, const char* section,
                                                 const char* key, uint32_t* values, size_t capacity,
                                                 size_t* count);
TARVOCONFIG_API tarvo_status tarvo_get_uint_list_w(tarvo_settings* settings, const wchar_t* section,
                                                   const wchar_t* key, uint32_t* values,
                                                   size_t capacity, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_get_double_list(tarvo_settings* settings, const char* section,
                                                   const char* key, double* values, size_t capacity,
                                                   size_t* count);
TARVOCONFIG_API tarvo_status tarvo_get_double_list_w(tarvo_settings* settings,
                                                     const wchar_t* section, const wchar_t* key,
                                                     double* values, size_t capacity,
                                                     size_t* count);

/* --- Writing values ---------------------------------------------------------------------------
 * A write stores the value as the text of `key` in `section`, creating the file, the section
 * and the key as needed; only that key's line changes. The texts are ConfigManager's: numbers
 * in decimal, a bool as 1 or 0, lists with one blank between elements (the empty list as the
 * empty text). A double is the shortest text that reads back as the same double (0.1, 1e-07,
 * inf, nan), where ConfigManager's putFloat writes a float with six decimals; every reader of
 * the library takes both.
 *   TARVO_OK        written and on the disk
 *   TARVO_REFUSED   the section, key or value would change the file's structure; nothing
 *                   written
 *   TARVO_IO_ERROR  the file could not be written; the old file is whole */

TARVOCONFIG_API tarvo_status tarvo_set_text(tarvo_settings* settings, const char* section,
                                            const char* key, const char* value);
TARVOCONFIG_API tarvo_status tarvo_set_text_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, const wchar_t* value);
TARVOCONFIG_API tarvo_status tarvo_set_int(tarvo_settings* settings, const char* section,
                                           const char* key, int32_t value);
TARVOCONFIG_API tarvo_status tarvo_set_int_w(tarvo_settings* settings, const wchar_t* section,
                                             const wchar_t* key, int32_t value);
TARVOCONFIG_API tarvo_status tarvo_set_uint(tarvo_settings* settings, const char* section,
                                            const char* key, uint32_t value);
TARVOCONFIG_API tarvo_status tarvo_set_uint_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, uint32_t value);
/* Any nonzero value is written as true (1). */
TARVOCONFIG_API tarvo_status tarvo_set_bool(tarvo_settings* settings, const char* section,
                                            const char* key, int value);
TARVOCONFIG_API tarvo_status tarvo_set_bool_w(tarvo_settings* settings, const wchar_t* section,
                                              const wchar_t* key, int value);
TARVOCONFIG_API tarvo_status tarvo_set_double(tarvo_settings* settings, const char* section,
                                              const char* key, double value);
TARVOCONFIG_API tarvo_status tarvo_set_double_w(tarvo_settings* settings, const wchar_t* section,
                                                const wchar_t* key, double value);

/* `values` may be NULL when `count` is 0. */
TARVOCONFIG_API tarvo_status tarvo_set_int_list(tarvo_settings* settings, const char* section,
                                                const char* key, const int32_t* values,
                                                size_t count);
TARVOCONFIG_API tarvo_status tarvo_set_int_list_w(tarvo_settings* settings, const wchar_t* section,
                                                  const wchar_t* key, const int32_t* values,
                                                  size_t count);
TARVOCONFIG_API tarvo_status tarvo_set_uint_list(tarvo_settings* settings, const char* section,
                                                 const char* key, const uint32_t* values,
                                                 size_t count);
TARVOCONFIG_API tarvo_status tarvo_set_uint_list_w(tarvo_settings* settings, const wchar_t* section,
                                                   const wchar_t* key, const uint32_t* values,
                                                   size_t count);
TARVOCONFIG_API tarvo_status tarvo_set_double_list(tarvo_settings* settings, const char* section,
                                                   const char* key, const double* values,
                                                   size_t count);
TARVOCONFIG_API tarvo_status tarvo_set_double_list_w(tarvo_settings* settings,
                                                     const wchar_t* section, const wchar_t* key,
                                                     const double* values, size_t count);

/* --- Sections and keys ------------------------------------------------------------------------ */

/* TARVO_OK when `section` exists (key NULL) or has `key`; TARVO_ABSENT when not. */
TARVOCONFIG_API tarvo_status tarvo_exists(tarvo_settings* settings, const char* section,
                                          const char* key);
TARVOCONFIG_API tarvo_status tarvo_exists_w(tarvo_settings* settings, const wchar_t* section,
                                            const wchar_t* key);

/* Deletes a key, or a section with all its keys. TARVO_ABSENT when it was not there (nothing is
 * written); TARVO_IO_ERROR when the file could not be written. */
TARVOCONFIG_API tarvo_status tarvo_delete_key(tarvo_settings* settings, const char* section,
                                              const char* key);
TARVOCONFIG_API tarvo_status tarvo_delete_key_w(tarvo_settings* settings, const wchar_t* section,
                                                const wchar_t* key);
TARVOCONFIG_API tarvo_status tarvo_delete_section(tarvo_settings* settings, const char* section);
TARVOCONFIG_API tarvo_status tarvo_delete_section_w(tarvo_settings* settings,
                                                    const wchar_t* section);

/* The names of the file's sections, or of the keys of `section`, in file order; a name that
 * appears more than once is given once, in the spelling of its first appearance, and an empty
 * name (a section "[]", a line "=value") not at all. Each name is followed by a NUL, and the
 * last by one more (the empty list is a single NUL); *count (when not NULL) receives the number
 * of names. A missing file has no sections (TARVO_OK); tarvo_keys of a missing section is
 * TARVO_ABSENT. */
TARVOCONFIG_API tarvo_status tarvo_sections(tarvo_settings* settings, char* buffer, size_t size,
                                            size_t* needed, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_sections_w(tarvo_settings* settings, wchar_t* buffer,
                                              size_t size, size_t* needed, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_keys(tarvo_settings* settings, const char* section, char* buffer,
                                        size_t size, size_t* needed, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_keys_w(tarvo_settings* settings, const wchar_t* section,
                                          wchar_t* buffer, size_t size, size_t* needed,
                                          size_t* count);

/* --- Watching for changes (version 2) ---------------------------------------------------------
 * A watch reports changes of a settings file by anyone: writers of this library in any process,
 * editors that rename a new file into place, programs that rewrite it in place, its deletion and
 * re-creation, the creation of its missing folder. Each change is found by comparing what reads
 * returned before with what they return now, so only real changes come (an unchanged write, a
 * rewrite that only moves comments or blanks, a change of a name's case report nothing);
 * comment lines are never reported. The changes of one look at the file come together, in file
 * order. Changes that come faster than they are delivered are coalesced per key, from the value
 * last delivered to the latest; a change undone before the watch read the file (or before the
 * drain) is not seen. A vanished file counts as deleted once it stays missing for about 0.1 s.
 *
 * Delivery: with a callback, on a thread of the library, one call at a time per watch, right
 * after the file was read (no timer runs while nothing changes); the callback may close its own
 * watch. Without one, changes wait: tarvo_watch_handle gives a descriptor (Linux: readable) or
 * an event handle (Windows: signalled) that is ready while changes wait, for the caller's event
 * loop, and tarvo_watch_drain delivers them on the caller's thread.
 *
 * The texts of a change are valid during the callback only; a text that does not apply is NULL
 * (the key of a section's change, the old value of an added key, the new value of a deleted
 * one). Watches alive at the process's exit are stopped; the library must not be unloaded while
 * one lives. */

/* A watch of one file, or of one section or one key of it. */
typedef struct tarvo_watch tarvo_watch;

enum tarvo_change_kind {
    TARVO_KEY_ADDED = 1,
    TARVO_KEY_CHANGED = 2,
    TARVO_KEY_DELETED = 3,
    TARVO_SECTION_ADDED = 4,
    TARVO_SECTION_DELETED = 5
};

/* UTF-8 texts. */
typedef struct tarvo_change {
    int kind; /* a tarvo_change_kind */
    const char* section;
    const char* key;
    const char* old_value;
    const char* new_value;
} tarvo_change;

typedef struct tarvo_change_w {
    int kind;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* old_value;
    const wchar_t* new_value;
} tarvo_change_w;

/* Receives the changes of one look at the file (count >= 1). */
typedef void (*tarvo_watch_callback)(void* context, const tarvo_change* changes, size_t count);
typedef void (*tarvo_watch_callback_w)(void* context, const tarvo_change_w* changes, size_t count);

/* Watches the file of `settings` (which may be closed afterwards; the file and its folder may be
 * missing): every section with a NULL section, else that section (its keys and its own addition
 * and deletion), and only `key` of it when a key is given. The content now is the starting
 * point. `callback` NULL: changes wait for tarvo_watch_drain. *watch is NULL unless TARVO_OK.
 *   TARVO_INVALID_ARGUMENT  a NULL handle or pointer, a key without a section, a name that no
 *                           file can hold (a line break or NUL, "=" in a key, a key that starts
 *                           with "[" or ";")
 *   TARVO_IO_ERROR          the system gives no watch (Linux: the user's limit of inotify
 *                           instances), or the folder cannot be watched */
TARVOCONFIG_API tarvo_status tarvo_watch_open(tarvo_settings* settings, const char* section,
                                              const char* key, tarvo_watch_callback callback,
                                              void* context, tarvo_watch** watch);
TARVOCONFIG_API tarvo_status tarvo_watch_open_w(tarvo_settings* settings, const wchar_t* section,
                                                const wchar_t* key, tarvo_watch_callback_w callback,
                                                void* context, tarvo_watch** watch);

/* The handle that is ready while changes wait (a file descriptor on Linux, a HANDLE on Windows),
 * valid until tarvo_watch_close; TARVO_INVALID_ARGUMENT (and -1) for a watch with a callback. */
TARVOCONFIG_API tarvo_status tarvo_watch_handle(tarvo_watch* watch, intptr_t* handle);

/* Delivers the changes that wait to `callback` on this thread, in one call, and sets *count
 * (when not NULL) to their number; 0 and no call when nothing changed. The handle stops being
 * ready. The callback may close the watch. */
TARVOCONFIG_API tarvo_status tarvo_watch_drain(tarvo_watch* watch, tarvo_watch_callback callback,
                                               void* context, size_t* count);
TARVOCONFIG_API tarvo_status tarvo_watch_drain_w(tarvo_watch* watch,
                                                 tarvo_watch_callback_w callback, void* context,
                                                 size_t* count);

/* Ends the watch; nothing is delivered afterwards. Waits for a callback that runs on another
 * thread to return; from the watch's own callback it returns at once. NULL is accepted. */
TARVOCONFIG_API tarvo_status tarvo_watch_close(tarvo_watch* watch);

/* --- Changes that belong together (version 3) -------------------------------------------------
 * Each gives a tarvo_settings handle on the same file, read and written with the calls above:
 *
 *   a batch      tarvo_begin_batch: the handle's writes (sets and deletes) are collected, and
 *                tarvo_commit writes them all as one replace of the file, or none of them when
 *                one was refused (TARVO_REFUSED) or the file cannot be written (TARVO_IO_ERROR).
 *                Its reads read the file as it is, without the pending changes.
 *   an update    tarvo_update: `update` runs under the file's writer lock with a handle whose
 *                reads see the file's current content and the changes made so far; its writes
 *                are collected and written as one when it returns nonzero. No other writer, in
 *                any process, comes between its reads and its writes.
 *   a snapshot   tarvo_snapshot: every read comes from the version of the file that was current
 *                when it was made; a write is refused with TARVO_READ_ONLY.
 *
 * Readers of this library and of other programs see the whole batch or none of it: the file is
 * replaced at once. Batch and snapshot handles are closed with tarvo_close (a batch then writes
 * nothing) and are used like any handle, one call at a time. */

/* Opens `*batch` on the file of `settings`. */
TARVOCONFIG_API tarvo_status tarvo_begin_batch(tarvo_settings* settings, tarvo_settings** batch);
/* Writes the changes of `batch` and closes it, whatever the result: TARVO_OK (also when nothing
 * had to change), TARVO_REFUSED (a write of the batch was refused; nothing written),
 * TARVO_IO_ERROR (nothing written; the old file is whole). */
TARVOCONFIG_API tarvo_status tarvo_commit(tarvo_settings* batch);

/* An update's function: reads and writes `view` (only during the call, and on the calling
 * thread; not `settings` itself), returns nonzero to write what it changed, 0 to write
 * nothing. */
typedef int (*tarvo_update_function)(tarvo_settings* view, void* context);
/* TARVO_OK when written (also when nothing had to change); TARVO_ABSENT when `update` returned
 * 0; TARVO_REFUSED when a write of the view was refused; TARVO_IO_ERROR when the file could not
 * be written. In every case but TARVO_OK nothing was written. */
TARVOCONFIG_API tarvo_status tarvo_update(tarvo_settings* settings, tarvo_update_function update,
                                          void* context);

/* Opens `*snapshot` on the current version of the file of `settings`, after one look at the
 * file. */
TARVOCONFIG_API tarvo_status tarvo_snapshot(tarvo_settings* settings, tarvo_settings** snapshot);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* NOLINTEND(modernize-*) */

#endif /* TARVO_TARVO_H */
